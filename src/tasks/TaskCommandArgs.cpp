/*
 * Turns the arguments after "task" into a TTaskCommand, or refuses them with an error code and the
 * argument at fault. The first argument picks the verb. The rest are read left to right: options
 * are checked against that verb, and every other argument is kept as a positional. Once all are
 * read, the positionals are checked for each verb. A help request, first or later, returns a bare
 * Help command at once, and each refusal goes through Refuse.
 */
#include "TaskCommandArgs.h"

namespace {

// Fills the error only when the caller gave a place for it, and always yields no command, so each
// refusal is a single return.
std::optional<TTaskCommand> Refuse(TTaskError* error, int code, const QString& argument) {
    if (error) *error = {code, argument};
    return std::nullopt;
}

} // namespace

std::optional<TTaskCommand> ParseTaskCommand(const QStringList& arguments, TTaskError* error) {
    using V = TTaskCommand::TVerb;
    TTaskCommand command;
    if (arguments.isEmpty()) return Refuse(error, TaskError::MissingCommand, QString());
    const QString verb = arguments.first();
    if (verb == QLatin1String("--help") || verb == QLatin1String("-h") ||
        verb == QLatin1String("help"))
        return command;
    if (verb == QLatin1String("add"))
        command.verb = V::Add;
    else if (verb == QLatin1String("list"))
        command.verb = V::List;
    else if (verb == QLatin1String("remove"))
        command.verb = V::Remove;
    else if (verb == QLatin1String("enable"))
        command.verb = V::Enable;
    else if (verb == QLatin1String("disable"))
        command.verb = V::Disable;
    else if (verb == QLatin1String("import"))
        command.verb = V::Import;
    else if (verb == QLatin1String("export"))
        command.verb = V::Export;
    else if (verb.startsWith(u'-'))
        return Refuse(error, TaskError::UnknownOption, verb);
    else
        return Refuse(error, TaskError::MissingCommand, QString());

    QStringList positional;
    bool atGiven = false;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // After "--", every argument is a positional, as is any argument not starting with a dash
        // and a lone "-".
        if (optionsEnded || !a.startsWith(QLatin1String("-")) || a == QLatin1String("-")) {
            positional << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            // A help option anywhere drops everything parsed so far.
            TTaskCommand help;
            return help;
        }
        // "--name value" or "--name=value".
        QString name = a;
        std::optional<QString> value;
        // Splits only when "=" comes after the third character: "--at=9:00" gives name "--at" and
        // value "9:00", while "-h=1" keeps its whole text as the name and ends as an unknown
        // option.
        if (const qsizetype eq = a.indexOf(u'='); eq > 2) {
            name = a.left(eq);
            value = a.mid(eq + 1);
        }
        const auto takeValue = [&]() -> std::optional<QString> {
            if (value) return value;
            // Without an inline value, the next argument is consumed as the value whatever it
            // looks like, and the loop index moves past it.
            if (i + 1 < arguments.size()) return arguments[++i];
            return std::nullopt;
        };
        const bool adding = command.verb == V::Add;
        TTaskRequest& r = command.request;
        if (adding &&
            (name == QLatin1String("--at") || name == QLatin1String("--repeat") ||
             name == QLatin1String("--until") || name == QLatin1String("--skip-if-late"))) {
            const std::optional<QString> v = takeValue();
            if (!v || v->trimmed().isEmpty()) return Refuse(error, TaskError::MissingValue, name);
            if (name == QLatin1String("--at")) {
                r.at = *v;
                atGiven = true;
            } else if (name == QLatin1String("--repeat")) {
                r.repeat = *v;
            } else if (name == QLatin1String("--until")) {
                r.until = *v;
            } else {
                const std::optional<int> late = ParseLateMinutes(*v);
                if (!late) return Refuse(error, TaskError::BadLate, *v);
                r.lateMinutes = *late;
            }
            continue;
        }
        // The flags take no value: "--sound=1" has a value, skips these branches and is refused as
        // an unknown option.
        if (!value && adding && name == QLatin1String("--no-window")) {
            r.window = false;
            continue;
        }
        if (!value && adding && name == QLatin1String("--sound")) {
            r.sound = true;
            continue;
        }
        if (!value && adding && name == QLatin1String("--wake")) {
            r.wake = true;
            continue;
        }
        if (!value && adding && name == QLatin1String("--last-day")) {
            r.lastDay = true;
            continue;
        }
        if (!value && command.verb == V::List && name == QLatin1String("--json")) {
            command.json = true;
            continue;
        }
        // Any option the verb does not accept, such as "--json" after add, ends here.
        return Refuse(error, TaskError::UnknownOption, a);
    }

    switch (command.verb) {
    case V::Help:
        break;
    case V::Add:
        // The first positional is the action word and the optional second its text; a third is
        // refused.
        if (positional.isEmpty()) return Refuse(error, TaskError::UnknownAction, QString());
        command.request.action = positional.takeFirst();
        if (ActionCodeOfWord(command.request.action) < 0)
            return Refuse(error, TaskError::UnknownAction, command.request.action);
        if (!positional.isEmpty()) command.request.text = positional.takeFirst();
        if (!positional.isEmpty())
            return Refuse(error, TaskError::UnexpectedArgument, positional.first());
        // The required --at is checked last, so a bad action or an extra argument is reported
        // before a missing time.
        if (!atGiven) return Refuse(error, TaskError::MissingValue, QStringLiteral("--at"));
        break;
    case V::Import:
    case V::Export:
        if (positional.isEmpty()) return Refuse(error, TaskError::MissingValue, verb);
        if (positional.size() > 1)
            return Refuse(error, TaskError::UnexpectedArgument, positional[1]);
        command.file = positional.first();
        break;
    case V::List:
        if (!positional.isEmpty())
            return Refuse(error, TaskError::UnexpectedArgument, positional.first());
        break;
    case V::Remove:
    case V::Enable:
    case V::Disable: {
        if (positional.isEmpty()) return Refuse(error, TaskError::BadNumber, QString());
        bool ok = false;
        const QString& text = positional.first();
        const int n = text.toInt(&ok);
        // Only positive whole numbers pass: "0", "-2" and words are refused, and the extra test on
        // the first character refuses "+3".
        if (!ok || n <= 0 || text.startsWith(u'+'))
            return Refuse(error, TaskError::BadNumber, text);
        if (positional.size() > 1)
            return Refuse(error, TaskError::UnexpectedArgument, positional[1]);
        command.number = n;
        break;
    }
    }
    return command;
}
