#pragma once
// Test double of IUserDialogs: records the boxes and answers the folder
// chooser with a preset folder.

#include "UserDialogs.h"

#include <utility>
#include <vector>

class TFakeUserDialogs : public IUserDialogs {
public:
    void InformationBox(const QString& text, const QString& caption) override {
        boxes.emplace_back(text, caption);
    }
    QString ChooseFolder(const QString& title, const QString& startFolder) override {
        folderTitles.push_back(title);
        folderStarts.push_back(startFolder);
        return chosenFolder;
    }

    std::vector<std::pair<QString, QString>> boxes; // (text, caption)
    std::vector<QString> folderTitles;
    std::vector<QString> folderStarts;
    QString chosenFolder; // empty: the user cancels
};
