// The workspace document: one tree per space.
//
// A WorkspaceDocument {documentId, version, root} holds a root canvas whose `items` are cards
// (ItemRecord, kind "node") and folders (CanvasRecord, kind "canvas", themselves canvases),
// each canvas with its own `edges`. Note content lives outside the tree (NoteRecord, keyed by
// the note card's id) and files are referred to by asset id.
//
// Records are plain Json values, never typed structs: a stored record must survive being read
// and written back unchanged, fields this version does not know included. This header gives
// the record shapes as factories, the validity check applied wherever a document enters the
// program, and the tree walks every other module uses.
//
// Json nodes are shared and copy-on-write (engine/core/json.h), so every Json returned here is
// a snapshot that later edits of the tree do not change. To edit a nested canvas or item
// without copying the tree, resolve its position with FindCanvas/FindItem and take a mutable
// reference with MutableNodeAtPath: only the nodes on the path get private copies.
//
// Thread-safety: pure functions over values; safe from any thread.
#ifndef ORVANE_ENGINE_STORAGE_DOCUMENT_H_
#define ORVANE_ENGINE_STORAGE_DOCUMENT_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/random.h"
#include "engine/core/status.h"

namespace orvane {

// --- Identifiers, kinds and sizes ---

// The root canvas's fixed id; every other canvas, item and edge id is a random UUID.
inline constexpr std::string_view kRootCanvasId = "root";
// The key of the single WorkspaceRecord of a space.
inline constexpr std::string_view kWorkspaceRecordId = "default";
// The one document format version.
inline constexpr int kDocumentVersion = 1;

// Values of a record's `kind`.
inline constexpr std::string_view kKindCanvas = "canvas";
inline constexpr std::string_view kKindNode = "node";

// Card kinds (`xynode.type` of an ItemRecord).
inline constexpr std::string_view kTypeBlockNote = "blockNote";
inline constexpr std::string_view kTypeSticky = "sticky";
inline constexpr std::string_view kTypeText = "text";
inline constexpr std::string_view kTypeLink = "link";
inline constexpr std::string_view kTypeFile = "file";
inline constexpr std::string_view kTypeImage = "image";
inline constexpr std::string_view kTypeExcerpt = "excerpt";
inline constexpr std::string_view kTypeSection = "section";
inline constexpr std::string_view kTypeArrow = "arrow";
// `xynode.type` of a folder's envelope.
inline constexpr std::string_view kTypeCanvas = "canvas";

struct Size {
  double width;
  double height;
};

// A folder card on its parent canvas, and any collapsed card.
inline constexpr Size kFolderCardSize{240, 200};
inline constexpr Size kCollapsedCardSize{268, 64};

struct ItemKindSize {
  Size size;
  // False for `text` and `excerpt`, whose height follows their content and is never stored.
  bool stores_height;
};

// The default size of a new card of `type`, or nullopt for a type that is not a card kind.
std::optional<ItemKindSize> DefaultItemSize(std::string_view type);

// A record's `kind` is "canvas" (a folder or the root).
bool IsCanvasRecord(const Json& item);
// A card's `xynode.type` ("" when absent).
std::string_view ItemType(const Json& item);
// A canvas with a non-empty `studyForFileId`: the notes canvas of a file card.
bool IsStudyCanvas(const Json& item);

// --- Factories ---
//
// New ids come from `random`, or from the secure generator when `random` is nullptr; tests
// pass a SeededRandom for repeatable ids.

struct Point {
  double x = 0;
  double y = 0;
};

struct CanvasOptions {
  std::optional<std::string> id;  // default: a new UUID
  std::string name;
  Point position;
  std::optional<double> width;   // default 240
  std::optional<double> height;  // default 200
};

// A CanvasRecord {id, name, kind, xynode {id, type "canvas", position, width, height,
// data {}}, items [], edges []}.
Json CreateCanvas(const CanvasOptions& options, Random* random);

// The root canvas of a new document: id "root", named with the interface's word for "Home"
// in the current language.
Json CreateRootCanvas(std::string_view home_name);

// {documentId, version 1, root}. The documentId is a new UUID unless given.
Json CreateDocument(Json root, Random* random,
                    std::optional<std::string> document_id = std::nullopt);

struct NoteItemOptions {
  std::optional<std::string> id;  // default: a new UUID
  std::string name;               // the note's title
  Point position;
  std::optional<double> width;   // default 160
  std::optional<double> height;  // default 226
};

// A `blockNote` ItemRecord with `data` {}.
Json CreateNoteItem(const NoteItemOptions& options, Random* random);

struct ItemOptions {
  std::optional<std::string> id;  // default: a new UUID
  std::string type;               // a card kind, e.g. kTypeSticky
  std::string name;
  Point position;
  std::optional<double> width;   // default: the kind's default width
  std::optional<double> height;  // default: the kind's default height; ignored (never
                                 // stored) for `text` and `excerpt`
  Json data;                     // the kind's payload; null means {}
};

// An ItemRecord {id, name, kind "node", xynode {id, type, position, width, height?, data}}.
// Fails with kInvalidArgument when `type` is not a card kind.
Result<Json> CreateItem(const ItemOptions& options, Random* random);

// The stored form {id "default", documentId, version 1, root, ..., updatedAt now_ms}. The
// version is 1 whatever the document says; other top-level members of the document are kept
// (before `updatedAt`) so that fields of a newer program survive.
Json ToWorkspaceRecord(const Json& document, int64_t now_ms);

// The in-memory document of a stored record: the record without `id` and `updatedAt`.
// nullopt when there is no record (null) or it is not an object: a fresh space. The result is
// not checked; callers run IsValidDocument.
std::optional<Json> FromWorkspaceRecord(const Json& record);

// kCorruptWorkspace with the user's message for a stored workspace that fails
// IsValidDocument.
Status CorruptWorkspaceError();

// --- Validity ---
//
// Applied to every document that enters the program (storage, backup, cloud, another space).
// A document that fails is refused, never repaired. Only the shape below is checked: not
// edges, threads, nor the contents of `xynode` or `data`.

// An object with a non-empty string `documentId`, `version` exactly 1 and a valid `root`.
bool IsValidDocument(const Json& value);

// An object with `kind` "canvas", a string `id`, array `items` and `edges`; `ink` (when
// present) a valid canvas-mode stroke list; `pdfInk` (when present) only with a non-empty
// `studyForFileId` and a valid page-mode stroke list; every item an object with a string
// `id`, a string `name`, an object `xynode`, and `kind` "node" or "canvas" (then itself a
// valid canvas).
bool IsValidCanvas(const Json& value);

// An array of strokes, each an object with: string `id`; `color` "#" and six hex digits
// (either case); finite `width` > 0; `style` absent or solid/variable/dashed/dotted;
// `opacity` absent or in (0, 1]; `cap` absent or "butt"; in page mode an integer `page` >= 1
// and `at` absent or an integer >= 0; non-empty `points`, each [x, y] finite; `pressures`
// absent or one number in [0, 1] per point; `cuts` absent or [[from, to], ...] of finite
// numbers with 0 <= from, from >= the previous to, to > from, and to <= points length - 1.
// "Absent" means the member is missing; a member present as null fails.
bool IsValidStrokeList(const Json& value, bool page_mode);

// --- Tree walks ---
//
// All walks are depth-first and pre-order: items in list order, a folder before its own
// items, a folder's items before the folder's next sibling.

// Where a canvas or item sits in the tree.
struct FoundNode {
  Json node;    // the canvas or item
  Json parent;  // the canvas whose `items` hold it; null for the root canvas
  // Positions in `items` from the root down: node is root.items[path[0]].items[path[1]]...
  // Empty for the root canvas itself.
  std::vector<size_t> path;
};

// The canvas with `id`: the root itself or a folder at any depth.
std::optional<FoundNode> FindCanvas(const Json& root, std::string_view id);

// The first item (card or folder) with `id` below the root; the root itself is not an item.
std::optional<FoundNode> FindItem(const Json& root, std::string_view id);

// The canvases from the root down to the canvas with `id`, both ends included; empty when
// there is no such canvas.
std::vector<Json> CanvasPath(const Json& root, std::string_view id);

// `parent` is the canvas holding the item, or nullptr for items of the list passed in.
using NodeVisitor = std::function<void(const Json& item, const Json* parent)>;

// Calls `visit` for every card (non-canvas item) of `items` at any depth, folders and study
// canvases walked through.
void ForEachNode(const Json& items, const NodeVisitor& visit);

// The ids of every `blockNote` card of `items` at any depth, in walk order.
std::vector<std::string> CollectNoteIds(const Json& items);

// Every asset id the cards of `items` refer to, at any depth, in walk order; duplicates are
// kept (callers make a set). image and file: `assetId` and `thumbnailId`; file also `textId`
// and `ocrId`; excerpt: `image.assetId` and `picture.assetId`. Only non-empty strings count.
std::vector<std::string> CollectAssetIds(const Json& items);

// The number of canvases below `root` at any depth, study canvases included.
size_t CountFolders(const Json& root);

// The number of study canvases in the tree of `canvas`, `canvas` itself included.
size_t CountStudyCanvases(const Json& canvas);

// `items` (an array) without its study canvases; only that list, not nested ones.
Json WithoutStudyCanvases(const Json& items);

// --- Copies and edits ---

// An independent copy made by writing `record` as JSON text and reading it back, so it
// holds only what survives that (non-finite numbers become null). Fails only when the value
// nests deeper than the parser accepts.
Result<Json> DeepCopy(const Json& record);

// The canvas or item at `path` below `root` (see FoundNode::path), or nullptr when the path
// does not lead to one.
const Json* NodeAtPath(const Json& root, std::span<const size_t> path);

// A mutable reference to the canvas or item at `path` below `*root`, or nullptr when the path
// does not lead to one (then nothing is copied). Every node on the way gets a private copy
// (copy-on-write), the rest of the tree stays shared with earlier snapshots. The reference is
// valid until `*root` or a node on the path is changed by other means.
Json* MutableNodeAtPath(Json* root, std::span<const size_t> path);

// Sets `key` of the object `*object` to `value` only when the two differ as JSON text (the
// comparison stops at shared nodes, so it is cheap for values taken from the same tree).
// Returns whether it changed anything; an unchanged object keeps its identity.
// REQUIRES: object->is_object().
bool SetIfDifferent(Json* object, std::string_view key, Json value);

}  // namespace orvane

#endif  // ORVANE_ENGINE_STORAGE_DOCUMENT_H_
