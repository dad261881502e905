/*
 * Turns scene-file JSON into a tree of nodes in two steps. Build expands prefabs, creates or
 * clones a node, fills in its fields, components and behaviours, then recurses into its children,
 * noting nodes in built_ and behaviours in binds_ as it goes. BindAll comes after the tree is
 * built, so a reference or binding target may name a node that stands later in the file. The small
 * readers in between report bad values through a fail callback, which ends in a thrown
 * SceneLoadError that stops the load.
 */
#include "platform/scene_file.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>

#include "platform/components.h"
#include "platform/engine.h"
#include "platform/registry.h"
#include "platform/scene.h"

namespace platform {

using nlohmann::json;

// Lets over win at the deepest level both sides share: {"a":{"x":1,"y":2}} merged with
// {"a":{"x":5}} gives {"a":{"x":5,"y":2}}. Arrays are replaced whole, never joined, and a null in
// over is stored as null instead of removing the key.
void MergeJson(json& base, const json& over) {
    if (!base.is_object() || !over.is_object()) {
        base = over;
        return;
    }
    for (auto it = over.begin(); it != over.end(); ++it) {
        auto found = base.find(it.key());
        if (found != base.end() && found->is_object() && it->is_object())
            MergeJson(*found, *it);
        else
            base[it.key()] = *it;
    }
}

namespace {

// A scene file's number converted only when the value fits: a float beyond a float's range or a
// whole number beyond an int is refused, never cast (which is undefined, not just wrong).
bool ReadNumber(const json& x, double& out) {
    // JSON true and "3" do not count as numbers. Whole numbers do, though one beyond 2^53 may be
    // rounded on its way to double.
    if (!x.is_number()) return false;
    out = x.get<double>();
    return true;
}
bool ReadNumber(const json& x, float& out) {
    double d = 0;
    // The negated <= also refuses NaN, for which any such comparison is false. 1e39 is a fine
    // double but lies beyond a float's maximum, so it stops here with out untouched.
    if (!ReadNumber(x, d) || !(std::fabs(d) <= std::numeric_limits<float>::max())) return false;
    out = static_cast<float>(d);
    return true;
}
bool ReadNumber(const json& x, int& out) {
    // Unsigned must be tested first: is_number_integer is true for unsigned values as well, and a
    // huge one read as int64 could turn negative and pass the range test. 3000000000 is refused
    // here, since it exceeds 2147483647.
    if (x.is_number_unsigned()) {
        if (x.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return false;
        out = static_cast<int>(x.get<std::uint64_t>());
        return true;
    }
    if (x.is_number_integer()) {
        const auto v = x.get<std::int64_t>();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
        out = static_cast<int>(v);
        return true;
    }
    // 2.0 is a whole number too; 2.5 and 1e10 are not ints.
    double d = 0;
    // The range is checked before the cast below, so the cast only sees values an int can hold. An
    // infinity equals its own trunc, but the limits reject it.
    if (!ReadNumber(x, d) || d != std::trunc(d) || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max())
        return false;
    out = static_cast<int>(d);
    return true;
}

// Reads a field when present; the error names the field.
struct Fields {
    // Held by reference, like the callback below, so a Fields must not outlive the JSON it reads.
    const json& j;
    // Has to throw: the getters carry on after calling it as if the value had the right kind.
    const std::function<void(const std::string&)>& fail;

    // Null means the key is absent, or that j is not an object at all, since find then returns
    // end(). A key that holds a JSON null is present, so the getters below report it as a wrong
    // value.
    const json* at(const char* key) const {
        auto it = j.find(key);
        return it == j.end() ? nullptr : &*it;
    }
    // An absent key leaves v as it was, in this and the other getters. Defaults set by the caller,
    // or values copied from a clone's template, survive that way.
    void Get(const char* key, float& v) const {
        if (auto* x = at(key)) {
            if (!ReadNumber(*x, v)) fail(std::string("field \"") + key + "\" is not a number within range");
        }
    }
    void Get(const char* key, int& v) const {
        if (auto* x = at(key)) {
            if (!ReadNumber(*x, v)) fail(std::string("field \"") + key + "\" is not a whole number within range");
        }
    }
    void Get(const char* key, bool& v) const {
        if (auto* x = at(key)) {
            if (!x->is_boolean()) fail(std::string("field \"") + key + "\" is not true/false");
            v = x->get<bool>();
        }
    }
    void Get(const char* key, std::string& v) const {
        if (auto* x = at(key)) {
            if (!x->is_string()) fail(std::string("field \"") + key + "\" is not a string");
            v = x->get<std::string>();
        }
    }
    void Get(const char* key, Vec2& v) const {
        if (auto* x = at(key)) {
            Vec2 read;
            // The size is tested before the elements, because indexing a const array past its end
            // is undefined.
            if (!x->is_array() || x->size() != 2 || !ReadNumber((*x)[0], read.x) || !ReadNumber((*x)[1], read.y))
                fail(std::string("field \"") + key + "\" is not [x, y]");
            v = read;
        }
    }
    // Accepts a colour string or an array of three or four numbers. With three, alpha keeps the 1
    // that read starts with, so [1, 0.5, 0] becomes (1, 0.5, 0, 1). Array values are not clamped.
    void Get(const char* key, Color& v) const {
        if (auto* x = at(key)) {
            if (x->is_string()) {
                if (!ParseColor(x->get<std::string>(), v))
                    fail(std::string("field \"") + key + "\" is not a colour \"#RRGGBB[AA]\"");
            } else if (Color read{0, 0, 0, 1};
                       x->is_array() && (x->size() == 3 || x->size() == 4) && ReadNumber((*x)[0], read.r) &&
                       ReadNumber((*x)[1], read.g) && ReadNumber((*x)[2], read.b) &&
                       (x->size() == 3 || ReadNumber((*x)[3], read.a))) {
                v = read;
            } else {
                fail(std::string("field \"") + key + "\" is not a colour");
            }
        }
    }
    template <typename E, std::size_t N>
    void GetEnum(const char* key, E& v, const NameTable<E, N>& names) const {
        // Names must match exactly, including case. A match returns at once, so the code after the
        // loop handles both an unknown name and a value that is not a string, and its error lists
        // the accepted names.
        if (auto* x = at(key)) {
            if (x->is_string()) {
                for (auto& [name, value] : names) {
                    if (x->get<std::string>() == name) {
                        v = value;
                        return;
                    }
                }
            }
            std::string all;
            for (auto& [name, value] : names) all += std::string(all.empty() ? "" : ", ") + name;
            fail(std::string("field \"") + key + "\" is none of " + all);
        }
    }
};

// Checks the handler name against the registry while loading, so an unknown one is reported with
// its node. An empty name means no handler and passes. The target is only stored here, because its
// node may not be built yet; CheckTargets looks it up later.
void ReadBinding(const Fields& f, const char* key, Binding& b, const Registry& reg) {
    if (auto* x = f.at(key)) {
        if (!x->is_string()) f.fail(std::string("field \"") + key + "\" is not a handler name");
        b.handler = x->get<std::string>();
        if (!b.handler.empty() && !reg.HasHandler(b.handler))
            f.fail(std::string("handler \"") + b.handler + "\" is not registered");
    }
    // A string is taken as it is and anything else becomes its JSON text, so 5 and "5" both give
    // the argument 5, and an object arrives as JSON source.
    if (auto* a = f.at("arg")) b.arg = a->is_string() ? a->get<std::string>() : a->dump();
    f.Get("target", b.target);
}

// Reads each field a component declares (see FileFields in components.h).
struct FieldReader {
    // The overloads below are picked by the type of the field that a FileFields function hands
    // over, so a component lists its fields without knowing about JSON.
    const Fields& f;
    const Registry& reg;
    template <typename T>
    void operator()(const char* key, T& v) const {
        f.Get(key, v);
    }
    // Being no template, this overload wins over the generic one for a Binding, which brings in
    // the handler check of ReadBinding.
    void operator()(const char* key, Binding& b) const { ReadBinding(f, key, b, reg); }
    template <typename E, std::size_t N>
    void operator()(const char* key, E& v, const NameTable<E, N>& names) const {
        f.GetEnum(key, v, names);
    }
};

// width is the number of values after the time: 2 expects [t, x, y] and 1 expects [t, v], with v
// stored in x. A missing field leaves keys alone, while a present one replaces the whole list,
// even when it is empty.
void ReadKeys(const Fields& f, const char* key, std::vector<Clip::Key>& keys, int width) {
    auto* x = f.at(key);
    if (!x) return;
    if (!x->is_array()) f.fail(std::string("field \"") + key + "\" is not a list of keys");
    keys.clear();
    for (auto& k : *x) {
        Clip::Key key1;
        // The length comes first so that the indexing after it stays inside the array. For width 2
        // it must be 3, for width 1 it must be 2.
        if (!k.is_array() || static_cast<int>(k.size()) != width + 1 || !ReadNumber(k[0], key1.t) ||
            !ReadNumber(k[1], key1.x) || (width == 2 && !ReadNumber(k[2], key1.y)))
            f.fail(std::string("field \"") + key + "\" has a key that is not [t, " +
                   (width == 1 ? "v" : "x, y") + "]");
        if (width != 2) key1.y = 0;
        keys.push_back(key1);
    }
}

// Fills c from one JSON object: the fields Clip declares itself, then the sprite list and the
// three key tracks. Animator states and Skeleton clips both go through here, so a change to the
// clip format affects both.
void ReadClip(const json& j, Clip& c, const std::function<void(const std::string&)>& fail,
              const Registry& reg) {
    Fields f{j, fail};
    Clip::FileFields(c, FieldReader{f, reg});
    if (auto* s = f.at("sprites")) {
        if (!s->is_array()) fail("field \"sprites\" is not a list");
        // A list in the file replaces the sprites c already holds instead of adding to them.
        c.sprites.clear();
        for (auto& e : *s) {
            if (!e.is_string()) fail("field \"sprites\" has an entry that is not a path");
            c.sprites.push_back(e.get<std::string>());
        }
    }
    ReadKeys(f, "offset", c.offset, 2);
    ReadKeys(f, "scale", c.scale, 2);
    ReadKeys(f, "alpha", c.alpha, 1);
}

// What only the loader reads: lists of states, clips and params, and the checks across fields.
void ReadLists(Component&, const Fields&, const Registry&) {}

// Overload resolution picks this exact match over the empty Component version. Params are read
// before states, because a state's condition is checked against them through FindParam.
void ReadLists(Animator& c, const Fields& f, const Registry& reg) {
    const auto& subFail = f.fail;
    if (auto* p = f.at("params")) {
        if (!p->is_object()) subFail("field \"params\" is not an object");
        // A JSON object is walked in key order, not file order, so params are stored sorted by
        // name.
        for (auto it = p->begin(); it != p->end(); ++it) {
            Animator::Param param;
            param.name = it.key();
            // A type that is not a string becomes empty and so ends in the same error as an
            // unknown word.
            std::string type = it->is_string() ? it->get<std::string>() : "";
            if (type == "bool")
                param.type = Animator::ParamType::Bool;
            else if (type == "int")
                param.type = Animator::ParamType::Int;
            else if (type == "trigger")
                param.type = Animator::ParamType::Trigger;
            else
                subFail("param \"" + it.key() + "\" is not bool, int or trigger");
            c.params.push_back(param);
        }
    }
    if (auto* s = f.at("states")) {
        if (!s->is_array()) subFail("field \"states\" is not a list");
        for (auto& sj : *s) {
            Animator::State st;
            // The state object doubles as its clip object: name, sprites and tracks stand beside
            // next and when.
            ReadClip(sj, st.clip, subFail, reg);
            // The name is required because errors and the default state refer to a state by it.
            if (st.clip.name.empty()) subFail("a state has no name");
            Fields sf{sj, subFail};
            sf.Get("next", st.next);
            if (auto* w = sf.at("when")) {
                Fields wf{*w, subFail};
                wf.Get("param", st.param);
                wf.Get("equals", st.equals);
                // For bool params: "is": true is stored as equals 1 and false as 0. It is read
                // after "equals" and wins when both are given.
                if (auto* b = wf.at("is"); b && b->is_boolean()) st.equals = b->get<bool>() ? 1 : 0;
                if (!st.param.empty() && !c.FindParam(st.param))
                    subFail("state \"" + st.clip.name + "\" uses unknown param \"" + st.param + "\"");
            }
            c.states.push_back(std::move(st));
        }
    }
    // Without a named default the first state in the file is used. States are a JSON array, so
    // file order is kept.
    if (c.defaultState.empty() && !c.states.empty()) c.defaultState = c.states.front().clip.name;
}

void ReadLists(Skeleton& c, const Fields& f, const Registry& reg) {
    if (auto* cl = f.at("clips")) {
        if (!cl->is_array()) f.fail("field \"clips\" is not a list");
        for (auto& cj : *cl) {
            Clip clip;
            ReadClip(cj, clip, f.fail, reg);
            c.clips.push_back(std::move(clip));
        }
    }
    // Must follow the loop above, since Play needs the clips in place. A false result is reported
    // as a missing clip, and an empty startClip starts nothing.
    if (!c.startClip.empty() && !c.Play(c.startClip, c.startCount))
        f.fail("no clip named \"" + c.startClip + "\"");
}

// Finds the component type whose kSceneKey equals name, adds it to the node, then reads its plain
// fields and after them its lists. That order matters: ReadLists looks at values such as startClip
// and defaultState that FileFields may have set.
void ApplyComponent(Node& n, const std::string& name, const json& j, const Registry& reg,
                    const std::function<void(const std::string&)>& fail) {
    if (!j.is_object()) fail("component " + name + " is not an object");
    // Puts the component's name in front, so a message reads as node, component, then field.
    auto sub = [&](const std::string& what) { fail(name + ": " + what); };
    std::function<void(const std::string&)> subFail = sub;
    Fields f{j, subFail};
    bool known = false;
    ForEachComponentType([&]<typename C>(std::type_identity<C>) {
        // The callback cannot end the walk over the types, so known turns the remaining calls into
        // no-ops after a match.
        if (known || name != C::kSceneKey) return;
        known = true;
        auto& c = n.Add<C>();
        C::FileFields(c, FieldReader{f, reg});
        ReadLists(c, f, reg);
    });
    if (!known) fail("unknown component \"" + name + "\"");
}

// Child index chain from root down to n (n inside root's subtree).
bool IndexChain(const Node* root, const Node* n, std::vector<std::size_t>& chain) {
    // Climbs from n to root, so the deepest index comes first: child 2 of child 0 of root gives
    // {2, 0}, and root itself gives an empty chain. Running out of parents means n is not under
    // root, and the result is false.
    chain.clear();
    for (const Node* cur = n; cur != root; cur = cur->parent()) {
        if (!cur) return false;
        chain.push_back(static_cast<std::size_t>(cur->siblingIndex()));
    }
    return true;
}

// What a behaviour's Bind asks for its references and fields. Names are looked up in the "refs"
// and "fields" objects of the behaviour's own JSON entry. It keeps references and pointers into
// its caller's data and that entry, and BindBehaviour makes one on the stack for a single Bind
// call.
class SceneRefTable final : public RefTable {
  public:
    SceneRefTable(SceneManager& m, Scene* scene, const std::string& source, Behaviour& b,
                  const Node* remapFrom, Node* remapTo)
        : manager_(m), scene_(scene), source_(source), b_(b), remapFrom_(remapFrom), remapTo_(remapTo) {
        const json* cfg = b.config();
        if (cfg) {
            // A missing "refs" or "fields" leaves its pointer null, which the methods below treat
            // as nothing set.
            if (auto it = cfg->find("refs"); it != cfg->end()) refs_ = &*it;
            if (auto it = cfg->find("fields"); it != cfg->end()) fields_ = &*it;
        }
    }

    const json* RawField(std::string_view name) override {
        if (!fields_) return nullptr;
        auto it = fields_->find(name);
        return it == fields_->end() ? nullptr : &*it;
    }

  protected:
    // An entry in refs beats defaultPath, and an explicit null there counts as deliberately empty,
    // so the default is not tried. optional excuses only a missing or null reference: a path that
    // leads to no node still fails in Lookup.
    Node* ResolveNode(std::string_view name, std::string_view defaultPath, bool optional) override {
        std::string path;
        const json* v = nullptr;
        if (refs_) {
            if (auto it = refs_->find(name); it != refs_->end()) v = &*it;
        }
        if (v) {
            if (v->is_null()) {
                if (optional) return nullptr;
                Fail(name, "is empty");
            }
            if (!v->is_string()) Fail(name, "is not a path");
            path = v->get<std::string>();
        } else if (!defaultPath.empty()) {
            path = std::string(defaultPath);
        } else {
            if (optional) return nullptr;
            Fail(name, "is not set");
        }
        return Lookup(name, path);
    }

    // A missing or null entry gives an empty list. Otherwise file order and duplicates are kept,
    // and a single bad path fails the whole list.
    std::vector<Node*> ResolveList(std::string_view name) override {
        std::vector<Node*> out;
        if (!refs_) return out;
        auto it = refs_->find(name);
        if (it == refs_->end() || it->is_null()) return out;
        if (!it->is_array()) Fail(name, "is not a list of paths");
        for (auto& p : *it) {
            if (!p.is_string()) Fail(name, "has an entry that is not a path");
            out.push_back(Lookup(name, p.get<std::string>()));
        }
        return out;
    }

    // The first non-null pointer decides which type is read. An absent field returns early and
    // leaves the destination's own default in place.
    void ReadField(std::string_view name, int* i, float* f, double* d, bool* b, std::string* s) override {
        const json* v = RawField(name);
        if (!v) return;
        if (i) {
            if (!ReadNumber(*v, *i)) FailField(name, "is not a whole number within range");
        } else if (f) {
            if (!ReadNumber(*v, *f)) FailField(name, "is not a number within range");
        } else if (d) {
            if (!ReadNumber(*v, *d)) FailField(name, "is not a number");
        } else if (b) {
            if (!v->is_boolean()) FailField(name, "is not true/false");
            *b = v->get<bool>();
        } else if (s) {
            if (!v->is_string()) FailField(name, "is not a string");
            *s = v->get<std::string>();
        }
    }

    // Throws whatever the unnamed flag says, so a node that exists but lacks the wanted type is an
    // error for optional references too.
    void WrongKind(std::string_view name, const Node& node, std::string_view wanted, bool) override {
        Fail(name, "node \"" + node.Path() + "\" has no " + std::string(wanted) + " of the wanted type");
    }

  private:
    Node* Lookup(std::string_view name, const std::string& path) {
        Node* n = nullptr;
        // Dotted paths start at the behaviour's own node; other paths are searched from the scene.
        // Without a scene the second kind cannot be resolved.
        if (path == "." || path.starts_with("./") || path.starts_with("../") || path == "..") {
            n = b_.node().Find(path);
        } else {
            // Only within the behaviour's own scene: a node of another one (the loading scene
            // that this one replaces) would be freed under the pointer.
            if (scene_) n = scene_->Find(path);
            // This search only picks a clearer message. A node found in another scene is still
            // refused.
            if (!n && manager_.Find(path))
                Fail(name, "\"" + path + "\" is a node of another scene, not of this one");
        }
        if (!n) Fail(name, "no node at \"" + path + "\"");
        // A cloned behaviour carries its template's paths, which may lead back into the template.
        // Such a hit is moved to the same place in the copy: for child 2 of child 0 the chain is
        // {2, 0}, and walking it backwards takes child 0 and then child 2 under remapTo_. The
        // template's root gives an empty chain and maps to remapTo_ itself.
        if (remapFrom_ && remapTo_ && (n == remapFrom_ || n->IsChildOf(*remapFrom_))) {
            std::vector<std::size_t> chain;
            IndexChain(remapFrom_, n, chain);
            Node* m = remapTo_;
            for (auto it = chain.rbegin(); it != chain.rend() && m; ++it) m = m->child(*it);
            // If the copy has no node at that place, the reference stays on the template's node.
            if (m) n = m;
        }
        return n;
    }
    [[noreturn]] void Fail(std::string_view name, const std::string& what) const {
        throw SceneLoadError(source_ + ": " + b_.typeName() + " on \"" + b_.node().Path() +
                             "\": reference \"" + std::string(name) + "\": " + what);
    }
    [[noreturn]] void FailField(std::string_view name, const std::string& what) const {
        throw SceneLoadError(source_ + ": " + b_.typeName() + " on \"" + b_.node().Path() + "\": field \"" +
                             std::string(name) + "\" " + what);
    }

    SceneManager& manager_;
    Scene* scene_;
    const std::string& source_;
    Behaviour& b_;
    // Null together with remapTo_ for a behaviour that was not cloned, and Lookup then skips the
    // remapping.
    const Node* remapFrom_;
    Node* remapTo_;
    const json* refs_ = nullptr;
    const json* fields_ = nullptr;
};

}  // namespace

// scene may be null. Nodes built without a parent are then added to no root list, and the caller
// holds the only link this class gives out.
SceneBuilder::SceneBuilder(SceneManager& manager, Scene* scene, std::string source)
    : manager_(manager), registry_(manager.engine().registry()), scene_(scene), source_(std::move(source)) {}

// Takes a name instead of a node, because several checks fail before the node exists.
void SceneBuilder::FailAt(std::string_view nodeName, const std::string& what) const {
    throw SceneLoadError(source_ + ": node \"" + std::string(nodeName) + "\": " + what);
}

void SceneBuilder::Fail(const Node* n, const std::string& what) const {
    FailAt(n ? n->Path() : std::string("?"), what);
}

namespace {
// A node's name for messages, whatever the file holds there.
std::string NameForMessages(const json& nodeJson) {
    auto it = nodeJson.find("name");
    return it != nodeJson.end() && it->is_string() ? it->get<std::string>() : "?";
}
}  // namespace

// Returns the prefab file's node with the entry's other keys merged over it. A prefab built on
// another one is expanded first, so the outermost entry has the last word. Since arrays are
// replaced, a "children" list in the entry drops the prefab's own children.
json SceneBuilder::ExpandPrefab(const json& nodeJson, int depth) {
    // Depth starts at 0, so a chain of 17 files is allowed and the next one fails. This also stops
    // a prefab that names itself.
    if (depth > 16) FailAt(NameForMessages(nodeJson), "prefabs include each other too deeply");
    // Indexing a const object needs the key to exist, so callers test contains("prefab") first. A
    // value that is not a string becomes empty and is refused below.
    std::string name = nodeJson["prefab"].is_string() ? nodeJson["prefab"].get<std::string>() : "";
    if (name.empty() || name.find("..") != std::string::npos) FailAt(NameForMessages(nodeJson), "bad prefab name");
    auto path = manager_.PrefabPath(name);
    std::ifstream in(path, std::ios::binary);
    if (!in) FailAt(NameForMessages(nodeJson), "prefab \"" + name + "\" not found at " + path.string());
    std::stringstream text;
    text << in.rdbuf();
    json base;
    try {
        base = json::parse(text.str());
    } catch (const json::exception& e) {  // syntax, and numbers beyond a double
        throw SceneLoadError(path.string() + ": not valid JSON (" + e.what() + ")");
    }
    if (!base.is_object()) throw SceneLoadError(path.string() + ": a prefab is one node object");
    if (base.contains("prefab")) base = ExpandPrefab(base, depth + 1);
    json over = nodeJson;
    over.erase("prefab");
    MergeJson(base, over);
    return base;
}

Node* SceneBuilder::Build(const json& nodeJson, Node* parent) {
    if (!nodeJson.is_object()) FailAt(parent ? parent->Path() + "/?" : "?", "a node is not an object");
    // Building, finding and drawing walk the tree recursively; no screen nests anywhere near this.
    constexpr int kDeepestNesting = 100;
    // Counts the new node's ancestors: 0 for a root, and 100 is refused, so a tree built here has
    // at most 100 levels. This also stops a prefab that contains itself among its children,
    // because each child starts prefab expansion again from depth 0.
    int depth = 0;
    for (const Node* p = parent; p; p = p->parent()) ++depth;
    if (depth >= kDeepestNesting) Fail(parent, "nodes nest more than " + std::to_string(kDeepestNesting) + " deep");
    if (nodeJson.contains("prefab")) return BuildExpanded(ExpandPrefab(nodeJson, 0), parent);
    return BuildExpanded(nodeJson, parent);
}

// Makes the node as a clone or from scratch, links it, reads its fields and only then builds its
// children. A child can therefore clone an earlier sibling, and a clone must stand after its
// template in the file.
Node* SceneBuilder::BuildExpanded(const json& nodeJson, Node* parent) {
    std::string name;
    if (auto it = nodeJson.find("name"); it != nodeJson.end()) {
        if (!it->is_string()) FailAt(parent ? parent->Path() + "/?" : "?", "a node's name is not a string");
        name = it->get<std::string>();
    }
    Node* n = nullptr;
    if (auto c = nodeJson.find("clone"); c != nodeJson.end()) {
        if (!c->is_string()) FailAt(name, "clone is not a path");
        std::string path = c->get<std::string>();
        // The path is tried from the parent first and from the scene second, so a nearby template
        // wins over one of the same path elsewhere.
        Node* tmpl = parent ? parent->Find(path) : nullptr;
        if (!tmpl && scene_) tmpl = scene_->Find(path);
        if (!tmpl) FailAt(name.empty() ? path : name, "clone: no node at \"" + path + "\" built before it");
        // A copy of a node it sits inside would copy itself while it is being made.
        if (parent && (tmpl == parent || parent->IsChildOf(*tmpl)))
            FailAt(name.empty() ? path : name, "clone: \"" + path + "\" is a node it sits inside");
        std::vector<Behaviour*> made;
        n = manager_.CloneStructure(*tmpl, parent, scene_, made);
        // The template and copy are kept with each cloned behaviour so that Lookup can redirect
        // its references at bind time.
        for (Behaviour* b : made) binds_.push_back({b, tmpl, n});
        if (!name.empty()) n->name_ = name;
        // A template is usually switched off, and its copy should not inherit that. This must
        // precede ApplyNodeFields, so that "active": false on the clone still counts.
        n->activeSelf_ = true;
        ApplyNodeFields(*n, nodeJson, true);
    } else {
        if (name.empty()) FailAt(parent ? parent->Path() + "/?" : "?", "a node has no name");
        n = manager_.NewNode(name, scene_);
        if (parent) {
            n->parent_ = parent;
            parent->children_.push_back(n);
        } else if (scene_) {
            scene_->roots_.push_back(n);
        }
        ApplyNodeFields(*n, nodeJson, false);
    }
    built_.push_back(n);
    if (auto ch = nodeJson.find("children"); ch != nodeJson.end()) {
        if (!ch->is_array()) Fail(n, "children is not a list");
        for (auto& c : *ch) Build(c, n);
    }
    return n;
}

void SceneBuilder::ApplyNodeFields(Node& n, const json& nodeJson, bool isClone) {
    // A value of a wrong kind the readers below do not check still names the file and the node.
    try {
        ApplyCheckedFields(n, nodeJson, isClone);
    } catch (const json::exception& e) {
        Fail(&n, e.what());
    }
}

// Touches only what the entry mentions, so a clone keeps its copied values for everything else.
void SceneBuilder::ApplyCheckedFields(Node& n, const json& nodeJson, bool) {
    std::function<void(const std::string&)> fail = [&](const std::string& w) { Fail(&n, w); };
    Fields f{nodeJson, fail};
    f.Get("active", n.activeSelf_);
    // Read after "active", so a template is off even when the entry also says "active": true.
    if (auto t = nodeJson.find("template"); t != nodeJson.end() && t->is_boolean() && t->get<bool>())
        n.activeSelf_ = false;
    if (auto* t = f.at("transform")) {
        if (!t->is_object()) fail("transform is not an object");
        Fields tf{*t, fail};
        tf.Get("pos", n.transform_.localPosition);
        tf.Get("scale", n.transform_.localScale);
        tf.Get("rot", n.transform_.localRotation);
    }
    if (auto* r = f.at("rect")) {
        if (!r->is_object()) fail("rect is not an object");
        // The mere presence of "rect" turns this on; an empty object gives a rect with its values
        // unchanged.
        n.hasRect_ = true;
        Fields rf{*r, fail};
        RectTransform& rt = n.rect_;
        // "anchor" is shorthand for both corners and is read first, so the exact fields can adjust
        // it: anchor [0.5, 0.5] with anchorMax [1, 0.5] gives min (0.5, 0.5) and max (1, 0.5).
        if (rf.at("anchor")) {
            rf.Get("anchor", rt.anchorMin);
            rt.anchorMax = rt.anchorMin;
        }
        rf.Get("anchorMin", rt.anchorMin);
        rf.Get("anchorMax", rt.anchorMax);
        rf.Get("pivot", rt.pivot);
        rf.Get("pos", rt.anchoredPosition);
        rf.Get("size", rt.sizeDelta);
        rf.Get("scale", rt.localScale);
        rf.Get("rot", rt.localRotation);
    }
    if (auto* c = f.at("components")) ApplyComponents(n, *c);
    if (auto* b = f.at("behaviours")) AddBehaviours(n, *b);
}

void SceneBuilder::ApplyComponents(Node& n, const json& comps) {
    if (!comps.is_object()) Fail(&n, "components is not an object");
    std::function<void(const std::string&)> fail = [&](const std::string& w) { Fail(&n, w); };
    // Components are added in key order, as the JSON object sorts its keys, so their order in the
    // file has no effect.
    for (auto it = comps.begin(); it != comps.end(); ++it) ApplyComponent(n, it.key(), *it, registry_, fail);
}

void SceneBuilder::AddBehaviours(Node& n, const json& list) {
    if (!list.is_array()) Fail(&n, "behaviours is not a list");
    for (auto& entry : list) {
        // The checks run left to right: the type is indexed only once the entry is known to be an
        // object that has it.
        if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string())
            Fail(&n, "a behaviour entry has no type");
        std::string type = entry["type"].get<std::string>();
        auto b = registry_.Create(type);
        if (!b) Fail(&n, "behaviour type \"" + type + "\" is not registered");
        b->typeName_ = type;
        // A copy of its own, because the entry may belong to an expanded prefab that is gone when
        // Build returns, while Bind reads the config later.
        b->config_ = std::make_shared<const json>(entry);
        b->node_ = &n;
        // Taken before the move empties b. The object itself stays put when the node's list grows,
        // so the pointer remains good for Register and binds_.
        Behaviour* raw = b.get();
        n.behaviours_.push_back(std::move(b));
        manager_.Register(*raw);
        binds_.push_back({raw, nullptr, nullptr});
    }
}

// Only verifies that each named target exists; the node found is not stored. It has to wait until
// the tree is built, as a target may come after the node that names it.
void SceneBuilder::CheckTargets() {
    auto check = [&](Node& n, const Binding& b) {
        if (b.target.empty()) return;
        Node* t = nullptr;
        if (b.target.starts_with("./") || b.target.starts_with("../"))
            t = n.Find(b.target);
        else if (scene_)
            t = scene_->Find(b.target);
        // Unlike a reference in Lookup, a target may live in another scene. Relative paths that
        // found nothing are tried here as well.
        if (!t) t = manager_.Find(b.target);
        if (!t) Fail(&n, "handler \"" + b.handler + "\": no target node at \"" + b.target + "\"");
    };
    for (Node* n : built_) {
        ForEachComponentType([&]<typename C>(std::type_identity<C>) {
            if (const C* c = n->Get<C>())
                ForEachBinding(*c, [&](const char*, const Binding& b) { check(*n, b); });
        });
    }
    built_.clear();
}

void SceneBuilder::BindAll() {
    // Runs first, so a bad target stops the load before any Bind in this batch is called.
    CheckTargets();
    // Bind may be slow on a big scene, but it runs once per load.
    for (std::size_t i = 0; i < binds_.size(); ++i) {
        auto& pb = binds_[i];
        BindBehaviour(manager_, scene_, source_, *pb.behaviour, pb.remapFrom, pb.remapTo);
    }
    // Emptied so that a later BindAll handles only behaviours made after this one.
    binds_.clear();
}

void SceneBuilder::BindBehaviour(SceneManager& manager, Scene* scene, const std::string& source, Behaviour& b,
                                 const Node* remapFrom, Node* remapTo) {
    // Without a config Bind is not called at all, so such a behaviour gets no references or fields
    // from here.
    if (!b.config()) return;
    SceneRefTable t(manager, scene, source, b, remapFrom, remapTo);
    try {
        b.Bind(t);
    } catch (const json::exception& e) {  // a controller reading its raw fields as the wrong kind
        throw SceneLoadError(source + ": " + b.typeName() + " on \"" + b.node().Path() + "\": " + e.what());
    }
}

}  // namespace platform
