#pragma once
// Reading what a running program left in its data folder, for the process
// tests: its settings file and the handle it registered in the shared table.

#include "HyDataTable.h"

#include <QString>

#include <exception>
#include <memory>

// The settings file (Config.db) as the program reads it, checksums on.
inline std::unique_ptr<TDataTable> LoadSettingsFile(const QString& config) {
    auto s = std::make_unique<TDataTable>();
    s->CheckBytes = true;
    s->LoadFromFile(config);
    return s;
}

// The window handle the program registered in the shared table (Share1.db);
// empty while it has registered none or the file cannot be read yet.
inline QString InstanceHandle(const QString& shared) {
    try {
        TDataTable t;
        t.LoadFromFile(shared);
        const int row = t.IndexOf(0, "Orbalume");
        return row < 0 ? QString() : t.Rows(row)->Cells(1).Text();
    } catch (const std::exception&) {
        return QString();
    }
}
