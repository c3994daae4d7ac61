#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What an atomic save came to. Each failure but the first five names the step that
// failed; the system's reason for it travels in SaveResult::systemError.
enum class SaveStatus {
    Saved,
    NoName,                 // the path is empty
    NameEndsInSlash,        // the path names a folder, not a file
    LinksGoRound,           // symbolic links at the path lead back to each other
    FolderInTheWay,         // a folder of that name is there
    NotRegularFileInTheWay, // a FIFO, device or socket of that name is there
    CannotCreate,           // no temporary file could be made in the target's folder
    SettingPermissionsFailed,
    WritingFailed,
    FlushingFailed,
    ClosingFailed,
    ReplacingFailed // the rename over the target
};

// The status with what describing it needs: the errno of the failed step, and the
// folder the temporary file was to go to.
struct SaveResult {
    SaveStatus status = SaveStatus::Saved;
    int systemError = 0;
    std::string folder;

    bool saved() const { return status == SaveStatus::Saved; }
};

// Replaces the file at path with bytes so that, whatever fails and whenever the machine
// stops, path holds either its old contents or all of the new ones: the bytes go to a
// temporary file in the same folder, which is flushed to the disk and then renamed over
// path. On failure nothing was replaced and any temporary file is removed again. A
// symbolic link at path (or a chain of them) is followed and the file it points at is
// written, beside that file, so the link stays; a link to nothing gets its file.
SaveResult saveFileAtomically(const std::string& path, std::string_view bytes);

// The same save of the pieces one after the other, written as they lie (with writev, many
// pieces a call) rather than joined into one buffer first: a file made mostly of arrays
// held elsewhere is written without copying them.
SaveResult saveFileAtomically(const std::string& path, const std::vector<std::string_view>& pieces);

// What is there already at the name a save is about to write, so the user can be asked
// before it is replaced.
struct SaveTarget {
    bool exists = false;   // something has that name: a file, a folder, a link (even one to nothing)
    bool readOnly = false; // the file it names (through links) has no write permission for its owner
};
SaveTarget inspectSaveTarget(const std::string& path);

// Why nothing was replaced, in words for the user ("writing failed: No space left on
// device"); empty for a save that worked.
std::string describeSave(const SaveResult& result);
