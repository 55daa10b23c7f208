#include "TaskTexts.h"

#include "HyMsgText.h"

TTaskNames TTaskNames::FromMessageTable() {
    TTaskNames names;
    names.actionsByCode = MsgList(4, 40);
    for (const QString& name : names.actionsByCode)
        if (!name.isEmpty()) names.actionBox << name;
    names.kinds = MsgList(4, 41);
    names.states = MsgList(4, 42);
    names.units = MsgList(4, 43);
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
    return texts;
}

QString CountdownSentence(const TTaskTexts& texts, int languageIndex, const QString& actionName,
                          int seconds) {
    const QString number = QString::number(seconds);
    if (languageIndex == HyLanguageChinese) {
        // Chinese quotation marks, as in the rest of the sentence.
        const QString quoted = QChar(0x201C) + actionName + QChar(0x201D);
        return texts.countdownLead + number + texts.countdownMiddle + quoted + texts.countdownTail;
    }
    const QString quoted = u'"' + actionName + u'"';
    return texts.countdownLead + u' ' + quoted + u' ' + texts.countdownMiddle + u' ' + number +
           u' ' + texts.countdownTail;
}
