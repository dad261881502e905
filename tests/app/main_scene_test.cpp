// The main scene is put together from prefab files; behaviours and tests find its nodes by path.
// This checks that every node of the recorded tree is still there, in the same order, shown or
// hidden as recorded, with at least the recorded components, behaviours and bindings. New nodes
// (a subsystem's own prefab) may be added anywhere, and new components or behaviours on a
// recorded node. After a deliberate change to recorded nodes, rewrite the record with
// QUILLAST_WRITE_SCENE_TREE=1 and review its diff.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/register_all.h"
#include "platform/components.h"
#include "platform/headless.h"
#include "platform/scene.h"

namespace {

const std::filesystem::path kRecord = std::filesystem::path(__FILE__).parent_path() / "main_scene_tree.txt";

// One line per node: path, hidden mark, components, behaviours, bindings.
std::string Describe(const platform::Node& n) {
    std::ostringstream out;
    out << n.Path() << " |";
    if (!n.activeSelf()) out << " hidden";
    std::ostringstream bindings;
    platform::ForEachComponentType([&]<typename C>(std::type_identity<C>) {
        const C* c = n.Get<C>();
        if (!c) return;
        out << ' ' << C::kSceneKey;
        platform::ForEachBinding(*c, [&](const char* event, const platform::Binding& b) {
            if (b.empty()) return;
            bindings << ' ' << event << '=' << b.handler;
            if (!b.arg.empty()) bindings << '(' << b.arg << ')';
            if (!b.target.empty()) bindings << "->" << b.target;
        });
    });
    for (auto& b : n.behaviours()) out << " +" << b->typeName();
    out << bindings.str();
    return out.str();
}

std::vector<std::string> LoadedTree() {
    platform::HeadlessDriver::Options o;
    o.registerTypes = [](platform::Registry& r) { app::RegisterAll(r); };
    platform::HeadlessDriver d(std::move(o));
    d.LoadScene("main");
    std::vector<std::string> lines;
    d.engine().scenes().ForEachNode([&](platform::Node& n) { lines.push_back(Describe(n)); });
    return lines;
}

std::string PathOf(const std::string& line) {
    return line.substr(0, line.find(" |"));
}

// The words after the path: "hidden", components, "+Behaviour", "event=Handler(arg)->target".
std::multiset<std::string> WordsOf(const std::string& line) {
    std::multiset<std::string> words;
    std::istringstream in(line.substr(line.find(" |") + 2));
    for (std::string w; in >> w;) words.insert(w);
    return words;
}

// What the record has that the node lacks, and a hidden mark on one side only.
std::string Missing(const std::string& want, const std::string& got) {
    std::multiset<std::string> have = WordsOf(got);
    std::string missing;
    for (const std::string& w : WordsOf(want)) {
        auto it = have.find(w);
        if (it == have.end())
            missing += " " + w;
        else
            have.erase(it);
    }
    if (have.contains("hidden")) missing += " (now hidden)";
    return missing;
}

TEST(MainScene, KeepsEveryRecordedNodeInOrder) {
    const std::vector<std::string> tree = LoadedTree();
    if (std::getenv("QUILLAST_WRITE_SCENE_TREE")) {
        std::ofstream out(kRecord);
        for (auto& line : tree) out << line << '\n';
        GTEST_SKIP() << "wrote " << kRecord;
    }
    std::ifstream in(kRecord);
    ASSERT_TRUE(in) << "no record at " << kRecord;
    std::vector<std::string> record;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) record.push_back(line);
    ASSERT_GT(record.size(), 100u);

    std::map<std::string, std::size_t> where;  // path -> index in the loaded tree
    for (std::size_t i = 0; i < tree.size(); ++i) where.emplace(PathOf(tree[i]), i);
    std::size_t previous = 0;
    for (const std::string& want : record) {
        const std::string path = PathOf(want);
        auto it = where.find(path);
        if (it == where.end()) {
            ADD_FAILURE() << "node gone: " << path;
            continue;
        }
        EXPECT_EQ(Missing(want, tree[it->second]), "")
            << "node changed: " << path << "\n  now: " << tree[it->second];
        EXPECT_GE(it->second, previous) << "node moved before an earlier one: " << path;
        previous = it->second;
    }
}

}  // namespace
