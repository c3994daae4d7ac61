#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formats/scene_file.h"
#include "scene/asset.h"

// The meshes or the textures loaded so far, each held once for reuse: a file chosen again
// finds its record here by its identity, and a built-in by its built-in name. Objects and
// undo steps hold records of their own (shared ownership), so a record stays while any of
// them does; the library only decides when its own hold is the last one. Files are
// resolved before they reach here: the library never looks at the disk, and it makes no GL
// call: what it hands back, the app releases.
template <typename Asset>
class Library {
public:
    using Ref = std::shared_ptr<const Asset>;

    // Keeps asset and returns the record objects share. A reference left empty defaults to
    // the source's canonical path.
    Ref add(Asset asset) {
        if (asset.reference.empty()) asset.reference = asset.source.path;
        Ref record = std::make_shared<const Asset>(std::move(asset));
        entries_.push_back(record);
        return record;
    }

    int size() const { return static_cast<int>(entries_.size()); }
    // The records in the order they were added (the built-ins first at start-up).
    const Ref& operator[](int index) const { return entries_[static_cast<std::size_t>(index)]; }

    // The first record read from this very file (same device, inode, size and
    // modification time, however it was reached), or null; always null for an unknown identity. Names are not
    // compared: many files share a name.
    Ref findSource(const FileIdentity& source) const {
        if (!source.known()) return nullptr;
        for (const Ref& entry : entries_) {
            if (entry->source == source) return entry;
        }
        return nullptr;
    }

    // The built-in record of this built-in name ("builtin:cube"), which is no file to
    // identify, or null; always null for a reference that is not a built-in one, so a path
    // never finds a record by the reference it recorded.
    Ref findBuiltin(const std::string& reference) const {
        if (!isBuiltinReference(reference)) return nullptr;
        for (const Ref& entry : entries_) {
            if (entry->builtin && entry->reference == reference) return entry;
        }
        return nullptr;
    }

    // Takes out every record that is not built in and that nothing but the library holds
    // (no object, no undo step, no load under way) and returns them, for their GL objects
    // to be released. The others stay in order.
    std::vector<Ref> takeUnused() {
        std::vector<Ref> taken;
        // The frame asks every time: most times nothing goes, and nothing is moved.
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (unused(entries_[i])) {
                taken = takeOut();
                break;
            }
        }
        return taken;
    }

private:
    static bool unused(const Ref& entry) { return !entry->builtin && entry.use_count() == 1; }

    std::vector<Ref> takeOut() {
        std::vector<Ref> kept;
        std::vector<Ref> taken;
        for (Ref& entry : entries_) (unused(entry) ? taken : kept).push_back(std::move(entry));
        entries_ = std::move(kept);
        return taken;
    }

    std::vector<Ref> entries_;
};

using MeshLibrary = Library<MeshAsset>;
using TextureLibrary = Library<TextureAsset>;
