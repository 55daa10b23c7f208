/*
 * Maps each backup message to its entry in message group 15.
 */
#include "BackupTexts.h"

#include "HyMsgText.h"

QString BackupText(TBackupText text) {
    return MsgText(15, int(text));
}
