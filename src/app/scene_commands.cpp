#include "app/scene_commands.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

#include "app/editor.h"
#include "app/gltf_export.h"
#include "app/messages.h"
#include "app/save_names.h"
#include "app/scene_image.h"
#include "app/scene_io.h"
#include "formats/atomic_file.h"
#include "formats/lossless_text.h"
#include "formats/recovery_file.h"
#include "formats/regular_file.h"
#include "scene/view.h"

namespace {

const char kSave[] = "Save";
const char kDontSave[] = "Don't Save";
const char kCancel[] = "Cancel";
const char kReplace[] = "Replace";

std::string fileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// A file's name as a question shows it: a line break in it is shown, not obeyed.
std::string shownName(const std::string& path) { return printableText(fileNameOf(path)); }

// The name the user knows the scene by: its file's, or "Untitled".
std::string sceneName(const Editor& editor) {
    const std::string& file = editor.history.sceneFile();
    return file.empty() ? "Untitled" : shownName(file);
}

// Whether the user is in the middle of something: a question to answer, or the dialog.
bool waitingForUser(const Editor& editor) { return !editor.questions.empty() || editor.requests.pending(editor.loads); }

// Runs then unless a save that would replace what is at path is refused: asks "Replace
// <name>?" when something is there, unless it is the scene's own file being saved back
// and still writable.
void askToReplaceThen(Editor& editor, const std::string& path, bool own_file, Continuation then) {
    const SaveTarget target = inspectSaveTarget(path);
    if (!target.exists || (own_file && !target.readOnly)) {
        then(editor);
        return;
    }
    Question question;
    question.title = "Replace file";
    question.text = "Replace " + shownName(path) + "?" + (target.readOnly ? " It is read-only." : "");
    question.buttons = {kReplace, kCancel};
    question.answered = [then = std::move(then)](Editor& asked, const std::string& answer) {
        if (answer == kReplace) then(asked);
    };
    editor.questions.ask(std::move(question));
}

// Starts opening the scene file at path; once open, it comes first among the recent
// scenes.
void openSceneNow(Editor& editor, const std::string& path) {
    editor.loads.startSceneOpen(std::make_unique<SceneOpenLoad>(
        path, [&editor, path](Scene& scene, History& history, const SceneOpening& opening) {
            finishSceneOpening(scene, history, editor.camera, opening, path);
            editor.recent.add(sceneFilePath(path));
        }));
}

// Writes the scene to path and, once it is saved, runs then.
void saveSceneTo(Editor& editor, const std::string& path, bool own_file, Continuation then) {
    askToReplaceThen(editor, path, own_file, [path, then = std::move(then)](Editor& asked) {
        if (!saveSceneFile(asked.scene, asked.history, asked.camera, path)) return;
        asked.recent.add(sceneFilePath(path));
        if (then) then(asked);
    });
}

// "Save scene as...", with what to do once saved.
void saveSceneAsThen(Editor& editor, Continuation then) {
    const std::string& file = editor.history.sceneFile();
    editor.requests.proposedSceneName = file.empty() ? "scene.json" : fileNameOf(file);
    editor.requests.saveSceneRequested = true;
    editor.afterSceneSaved = std::move(then);
}

void saveSceneThen(Editor& editor, Continuation then) {
    const std::string file = editor.history.sceneFile();
    if (file.empty()) {
        saveSceneAsThen(editor, std::move(then));
        return;
    }
    saveSceneTo(editor, file, true, std::move(then));
}

// A file written under a name of one kind only (an image, an export): writes it through
// write once the name is known and any file it would replace is asked about, or says
// why the name cannot be used (failure: "Could not save the image <chosen>", ...).
void writeNamedFile(Editor& editor, const std::string& chosen, const std::optional<std::string>& path,
                    const std::string& failure, const char* why,
                    std::function<void(Editor&, const std::string&)> write) {
    if (!path) {
        postMessage(MessageKind::Error, failure + " " + chosen + ": " + why);
        return;
    }
    askToReplaceThen(editor, *path, false,
                     [path = *path, write = std::move(write)](Editor& asked) { write(asked, path); });
}

void saveImageTo(Editor& editor, const std::string& chosen) {
    // The picture is taken from the next frame's scene, before the GUI is drawn over it.
    writeNamedFile(editor, chosen, imageFileName(chosen), "Could not save the image",
                   "an image is saved as a PNG file, so its name must end in .png",
                   [](Editor&, const std::string& path) { requestSceneImage(path); });
}

void exportGltfTo(Editor& editor, const std::string& chosen) {
    writeNamedFile(editor, chosen, glbFileName(chosen), "Could not export the scene to",
                   "it is written as a binary glTF file, so its name must end in .glb",
                   [](Editor& asked, const std::string& path) { exportSceneGltf(asked.scene, path); });
}

void dropQueuedFiles(Editor& editor, const std::string& scene) {
    const std::size_t after = editor.queuedFiles.files.size();
    postMessage(MessageKind::Info, "Did not open " + scene +
                                       (after == 0 ? std::string()
                                                   : " and the " + std::to_string(after) +
                                                         (after == 1 ? " file" : " files") + " after it"));
    editor.queuedFiles.files.clear();
    editor.queuedFiles.lastAdded = kNoObject;
}

} // namespace

bool historyMovesAllowed(const Editor& editor, bool editing) { return !editor.loads.inProgress() && !editing; }

void undo(Editor& editor) { editor.history.undo(editor.scene); }

void redo(Editor& editor) { editor.history.redo(editor.scene); }

namespace {

const char kClosing[] = "closing";

Question unsavedChangesQuestion(const Editor& editor, const std::string& purpose, Continuation then,
                                Continuation cancelled) {
    Question question;
    question.title = "Unsaved changes";
    question.text = "Save changes to " + sceneName(editor) + " before " + purpose + "?";
    question.buttons = {kSave, kDontSave, kCancel};
    question.answered = [then = std::move(then), cancelled = std::move(cancelled)](Editor& asked,
                                                                                   const std::string& answer) {
        if (answer == kSave) saveSceneThen(asked, then);
        if (answer == kDontSave) then(asked);
        if (answer == kCancel && cancelled) cancelled(asked);
    };
    return question;
}

} // namespace

void askToSaveThen(Editor& editor, const std::string& purpose, Continuation then, Continuation cancelled) {
    if (!editor.history.unsaved()) {
        then(editor);
        return;
    }
    editor.questions.ask(unsavedChangesQuestion(editor, purpose, std::move(then), std::move(cancelled)));
}

void clearScene(Editor& editor) {
    if (editor.scene.objectCount() == 0) return;
    askToSaveThen(editor, "clearing it", [](Editor& asked) {
        asked.history.replaceScene(asked.scene, {}, asked.scene.background, "clear the scene");
    });
}

void openScene(Editor& editor) {
    askToSaveThen(editor, "opening another scene", [](Editor& asked) { asked.requests.openSceneRequested = true; });
}

void openScenePath(Editor& editor, const std::string& path) {
    askToSaveThen(editor, "opening " + shownName(path), [path](Editor& asked) { openSceneNow(asked, path); });
}

void openRecentScene(Editor& editor, const std::string& path) {
    if (nothingAt(path)) {
        editor.recent.remove(path);
        postMessage(MessageKind::Warning, "Removed " + path + " from the recent scenes: " + kNothingThere);
        return;
    }
    openScenePath(editor, path);
}

void saveScene(Editor& editor) { saveSceneThen(editor, {}); }

void saveSceneAs(Editor& editor) { saveSceneAsThen(editor, {}); }

void saveImage(Editor& editor) { editor.requests.saveImageRequested = true; }

void exportGltf(Editor& editor) { editor.requests.exportGltfRequested = true; }

bool windowMayClose(Editor& editor) {
    if (!editor.history.unsaved()) return true;
    // Asked once: another click on the close button while the question is up changes
    // nothing.
    if (editor.questions.asking(kClosing)) return false;
    Question question = unsavedChangesQuestion(editor, kClosing, [](Editor& asked) { asked.quitConfirmed = true; }, {});
    question.topic = kClosing;
    editor.questions.ask(std::move(question));
    return false;
}

void queueFiles(Editor& editor, const FileArguments& arguments) {
    for (const std::string& problem : arguments.problems) postMessage(MessageKind::Warning, problem);
    for (const FileArgument& file : arguments.files) editor.queuedFiles.files.push_back(file);
}

void serveQueuedFiles(Editor& editor) {
    QueuedFiles& queued = editor.queuedFiles;
    while (!queued.files.empty() && !waitingForUser(editor)) {
        const FileArgument file = queued.files.front();
        queued.files.pop_front();
        if (file.kind != FileArgumentKind::Scene) {
            openFileArgument(editor.scene, editor.history, editor.camera, file, queued.lastAdded);
            continue;
        }
        askToSaveThen(
            editor, "opening " + shownName(file.path),
            [path = file.path](Editor& asked) {
                openSceneNow(asked, path);
                asked.queuedFiles.lastAdded = kNoObject;
            },
            [path = file.path](Editor& asked) { dropQueuedFiles(asked, path); });
    }
}

namespace {

// Writes the recovery file now; says why when it cannot, once per change it misses.
void writeRecoveryFile(Editor& editor) {
    const std::string problem = editor.recovery->write(recoveryText(editor.scene, editor.history, editor.camera));
    if (!problem.empty())
        postMessage(MessageKind::Warning,
                    "Could not keep the unsaved work in " + editor.recovery->path() + " for recovery: " + problem);
    editor.recoverySchedule.written(editor.history.changeCount());
}

void offerRecovery(Editor& editor, std::shared_ptr<StaleRecovery> stale) {
    RecoveryReadResult read = readRecoveryFile(stale->path());
    if (!read.record) {
        const std::string kept = stale->setAside();
        postMessage(MessageKind::Warning,
                    "Ignored the recovery file " + stale->path() + ": " + read.refusal + " (kept as " + kept + ")");
        return;
    }
    auto record = std::make_shared<const RecoveryRecord>(std::move(*read.record));
    const std::string& file = record->sceneFile;
    const std::size_t objects = record->document.objects.size();
    Question question;
    question.title = "Recover unsaved work";
    question.text = "Recover unsaved work from " + dateAndTimeText(stale->written()) + "?\nIt holds " +
                    (file.empty() ? std::string("an untitled scene") : shownName(file)) + " with " +
                    std::to_string(objects) + (objects == 1 ? " object." : " objects.");
    question.buttons = {"Recover", "Discard"};
    question.answered = [stale, record](Editor& asked, const std::string& answer) {
        if (answer != "Recover") {
            stale->discard();
            return;
        }
        askToSaveThen(asked, "recovering unsaved work", [stale, record](Editor& recovering) {
            recoverScene(recovering.scene, recovering.history, recovering.camera, *record);
            // Kept in this editor's own file before the old one goes, so no moment holds it
            // nowhere.
            if (recovering.recovery) writeRecoveryFile(recovering);
            stale->discard();
        });
    };
    editor.questions.ask(std::move(question));
}

} // namespace

void keepRecoveryFile(Editor& editor, double now) {
    if (!editor.recovery) return;
    switch (editor.recoverySchedule.next(editor.history.changeCount(), editor.history.unsaved(), now)) {
    case RecoverySchedule::Action::Write:
        writeRecoveryFile(editor);
        break;
    case RecoverySchedule::Action::Remove:
        editor.recovery->remove();
        editor.recoverySchedule.removed();
        break;
    case RecoverySchedule::Action::None:
        break;
    }
    // The loop waits for events while nothing changes: a write still due wakes it then.
    if (const std::optional<double> due = editor.recoverySchedule.dueAt()) editor.redraw.wakeAt(*due);
}

void offerRecoveries(Editor& editor, std::vector<std::unique_ptr<StaleRecovery>> stale) {
    for (std::unique_ptr<StaleRecovery>& file : stale) offerRecovery(editor, std::move(file));
}

void serveFileChoice(Editor& editor, const FileRequests::FileChoice& choice) {
    using DialogRequest = FileRequests::DialogRequest;
    if (choice.request == DialogRequest::SaveScene) {
        // Whatever was to follow the save happens only once it is saved.
        Continuation then = std::move(editor.afterSceneSaved);
        editor.afterSceneSaved = nullptr;
        if (choice.ok) saveSceneTo(editor, sceneFileName(choice.path), false, std::move(then));
        return;
    }
    if (!choice.ok) return;
    if (choice.request == DialogRequest::OpenScene) openSceneNow(editor, choice.path);
    if (choice.request == DialogRequest::SaveImage) saveImageTo(editor, choice.path);
    if (choice.request == DialogRequest::ExportGltf) exportGltfTo(editor, choice.path);
}

void deleteObject(Editor& editor, ObjectId id) {
    if (editor.loads.inProgress()) return;
    const SceneObject* object = editor.scene.find(id);
    if (object == nullptr) return;
    editor.history.removeObject(editor.scene, id, "delete " + object->name);
    keepSelectionValid(editor.view, editor.scene);
}

namespace {

// A little more than the object's width along x, so a copy there is seen beside it.
glm::vec3 duplicateOffset(const SceneObject& object) {
    const Bounds box = objectBounds(object);
    const float width = box.empty() ? 0.0f : box.max.x - box.min.x;
    return glm::vec3(std::isfinite(width) && width > 0.0f ? width * 1.1f : 1.0f, 0.0f, 0.0f);
}

} // namespace

void duplicateObject(Editor& editor, ObjectId id) {
    const int index = editor.scene.indexOf(id);
    if (index < 0) return;
    SceneObject copy = editor.scene.objectAt(index);
    const glm::vec3 moved = copy.translation + duplicateOffset(copy);
    if (std::isfinite(moved.x)) copy.translation = moved;
    const ObjectId added = editor.history.insertObject(editor.scene, index + 1, copy, "duplicate " + copy.name);
    editor.view.select(added);
}

void fitView(Editor& editor, FitWhat what) {
    const SceneObject* selected = editor.scene.find(editor.view.selected);
    if (what == FitWhat::Selection && selected == nullptr) return;
    const Bounds bounds = what == FitWhat::Selection ? objectBounds(*selected) : sceneBounds(editor.scene);
    const glm::vec2 window = editor.view.window;
    const std::optional<CameraFit> fit = fitCameraInto(bounds, editor.camera.sceneRotation, editor.camera.fov, window,
                                                       uncoveredPart(window, editor.view.panel));
    if (!fit) return;
    editor.camera.lookAtPoint = fit->target;
    editor.camera.distance = fit->distance;
}
