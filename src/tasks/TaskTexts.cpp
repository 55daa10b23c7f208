/*
 * Fills the name lists and reminder texts from message table entries and puts them together: the
 * countdown sentence in the language's word order, and a weekday set as day names. Reading
 * TTaskTexts builds the whole name set only to take its action box.
 */
#include "TaskTexts.h"

#include "HyMsgText.h"

TTaskNames TTaskNames::FromMessageTable() {
    TTaskNames names;
    names.actionsByCode = MsgList(4, 40);
    // Unused codes drop out, so box positions can differ from codes: the pieces A, empty, B give a
    // box of A, B, with B at position 1 but code 2.
    for (const QString& name : names.actionsByCode)
        if (!name.isEmpty()) names.actionBox << name;
    names.kinds = MsgList(4, 41);
    names.states = MsgList(4, 42);
    names.units = MsgList(4, 43);
    names.weekdays = MsgList(18, 24);
    names.workingDays = MsgText(18, 25);
    names.daySeparator = MsgText(18, 26);
    names.lastDay = MsgText(18, 27);
    return names;
}

TTaskTexts TTaskTexts::FromMessageTable() {
    TTaskTexts texts;
    texts.actionBox = TTaskNames::FromMessageTable().actionBox;
    texts.productTitle = MsgText(1, 125);
    texts.reminderCaption = MsgText(4, 47);
    texts.cancelCaption = MsgText(4, 48);
    texts.countdownLead = MsgText(4, 49);
    texts.countdownMiddle = MsgText(4, 50);
    texts.countdownTail = MsgText(4, 51);
    texts.dueAt = MsgText(18, 21);
    return texts;
}

QString CountdownSentence(const TTaskTexts& texts, int languageIndex, const QString& actionName,
                          int seconds) {
    const QString number = QString::number(seconds);
    // Chinese order puts the number before the quoted action with no spaces; English puts the
    // quoted action first and separates every piece with a space.
    if (languageIndex == HyLanguageChinese) {
        // Chinese quotation marks, as in the rest of the sentence.
        const QString quoted = QChar(0x201C) + actionName + QChar(0x201D);
        return texts.countdownLead + number + texts.countdownMiddle + quoted + texts.countdownTail;
    }
    const QString quoted = u'"' + actionName + u'"';
    return texts.countdownLead + u' ' + quoted + u' ' + texts.countdownMiddle + u' ' + number +
           u' ' + texts.countdownTail;
}

QString WeekdaysText(int mask, const TTaskNames& names) {
    // Only bits 0 to 6 count. 0x1F (Monday to Friday) reads as the working-days text, and all
    // seven bits read as the name of kind 1.
    mask &= 0x7F;
    if (mask == 0x1F && !names.workingDays.isEmpty()) return names.workingDays;
    if (mask == 0x7F && names.kinds.size() > 1) return names.kinds[1]; // daily
    QStringList days;
    for (int d = 0; d < 7; ++d)
        if (mask & (1 << d)) days << names.weekdays.value(d, QString::number(d + 1));
    return days.join(names.daySeparator.isEmpty() ? QStringLiteral(", ") : names.daySeparator);
}
