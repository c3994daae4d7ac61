#pragma once

#include <string>
#include <utility>
#include <vector>

#include "formats/file_identity.h"
#include "formats/scene_file.h"

// One loaded mesh or texture: the GL handle, the bare file name its objects show, where it
// came from for scene files (the absolute path it was loaded from, or "builtin:<name>";
// empty when unknown) and the file as it was when read, by which a chosen file finds it
// again. Files are resolved before they reach here: the library never looks at the disk.
template <typename Handle>
struct LibraryEntry {
    Handle handle{};
    std::string name;
    std::string reference;
    FileIdentity source;
    // The built-ins stay loaded while no object uses them: ADD and scene files name them
    // at any time, and they are small.
    bool kept = false;
};

// The entry of a handle read from file, under name (the bare file name its objects show),
// found again by the file's identity and saved by its source path.
template <typename Handle>
LibraryEntry<Handle> entryForFile(const Handle& handle, const std::string& name, const ResolvedFile& file) {
    LibraryEntry<Handle> entry;
    entry.handle = handle;
    entry.name = name;
    entry.reference = file.sourcePath;
    entry.source = file.identity;
    return entry;
}

// The meshes or the textures a scene's objects draw with, by 0-based index. Holds the
// handles without making any GL call: entries no object uses are handed back to the
// caller, who releases them.
template <typename Handle>
class Library {
public:
    using Entry = LibraryEntry<Handle>;

    // Appends and returns the new entry's index. A reference left empty defaults to the
    // source's canonical path.
    int add(Entry entry) {
        if (entry.reference.empty()) entry.reference = entry.source.path;
        entries_.push_back(std::move(entry));
        return size() - 1;
    }

    int size() const { return static_cast<int>(entries_.size()); }
    bool has(int index) const { return index >= 0 && index < size(); }
    Entry& operator[](int index) { return entries_[static_cast<std::size_t>(index)]; }
    const Entry& operator[](int index) const { return entries_[static_cast<std::size_t>(index)]; }

    // Index of the first entry read from this very file (same canonical path, size and
    // modification time), or -1; always -1 for an unknown identity. Names are not
    // compared: many files share a name.
    int findSource(const FileIdentity& source) const {
        if (!source.known()) return -1;
        for (int i = 0; i < size(); ++i) {
            if ((*this)[i].source == source) return i;
        }
        return -1;
    }

    // Index of the built-in entry of this built-in name ("builtin:cube"), which is no file
    // to identify, or -1; always -1 for a reference that is not a built-in one, so a path
    // never finds an entry by its recorded reference.
    int findBuiltin(const std::string& reference) const {
        if (!isBuiltinReference(reference)) return -1;
        for (int i = 0; i < size(); ++i) {
            if ((*this)[i].reference == reference) return i;
        }
        return -1;
    }

    // Takes out every entry that is neither kept nor marked in used (one flag per entry),
    // keeping the others in order, and returns what was taken out. newIndex gets, for each
    // old index, the entry's index now, or -1 for one taken out.
    std::vector<Entry> takeUnused(const std::vector<bool>& used, std::vector<int>& new_index) {
        const auto stays = [&](std::size_t i) { return entries_[i].kept || (i < used.size() && used[i]); };
        new_index.clear();
        // The frame asks every time: most times nothing goes, and nothing is moved.
        bool any_unused = false;
        for (std::size_t i = 0; i < entries_.size() && !any_unused; ++i) any_unused = !stays(i);
        if (!any_unused) {
            for (std::size_t i = 0; i < entries_.size(); ++i) new_index.push_back(static_cast<int>(i));
            return {};
        }
        std::vector<Entry> kept;
        std::vector<Entry> taken;
        new_index.assign(entries_.size(), -1);
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (stays(i)) {
                new_index[i] = static_cast<int>(kept.size());
                kept.push_back(std::move(entries_[i]));
            } else {
                taken.push_back(std::move(entries_[i]));
            }
        }
        entries_ = std::move(kept);
        return taken;
    }

private:
    std::vector<Entry> entries_;
};
