/*
 * Builds an ordered list of candidate paths for a shared object, then dlopens the first existing
 * one that loads, keeping the last loader error as the reason when none does.
 */
#include "ProgramModule.h"

#include <QFile>

#include <dlfcn.h>

#include <filesystem>

void* OpenProgramModule(const char* name, const QString& folder,
                        const std::vector<std::string>& besideProgram, const char* builtPath,
                        std::string* why) {
    std::vector<std::string> paths;
    if (!folder.isEmpty()) {
        paths.push_back(
            (std::filesystem::path(QFile::encodeName(folder).toStdString()) / name).string());
    } else {
        std::error_code error;
        const std::filesystem::path program =
            std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
        if (!error) {
            paths.push_back((program / name).string());
            for (const std::string& relative : besideProgram)
                paths.push_back((program / relative / name).string());
        }
        if (builtPath) paths.emplace_back(builtPath);
    }
    std::string reason = "not found";
    for (const std::string& path : paths) {
        if (path.empty() || !std::filesystem::exists(path)) continue;
        if (void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
        const char* error = dlerror();
        // A later failing candidate overwrites an earlier one's message; when dlerror gives
        // nothing, the path itself becomes the reason.
        reason = error ? error : path;
    }
    if (why) *why = reason;
    return nullptr;
}
