// Command templates and the program-wide configuration of remote sites: the
// bundle resource "CommandTemplate.xml", loaded once per process.
#include "tessaray/foundation/NSDictionaryAdditions.h"
#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "platform/core/Bundle.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"

#include <mutex>

namespace tessaray {

namespace {

// Filled on the main thread at start-up, then only read; the mutex covers
// the loading and a test's change of the path.
std::mutex templatesMutex;
// Empty until a load succeeds; a failed load is not remembered, so the next call tries again.
std::optional<platform::Dictionary> templatesCache;
// When not empty, this path is read instead of the bundle resource.
std::string templatesPath;

}   // namespace

// Callers get their own copy of the dictionary, so they can go on reading it after the mutex is
// released, even if the path is changed meanwhile.
std::optional<platform::Dictionary> TYFileSystemRep::commandTemplates() {
    std::lock_guard guard(templatesMutex);
    if (templatesCache) return templatesCache;
    const std::string path =
        templatesPath.empty() ? platform::mainBundle().pathForResource("CommandTemplate", "xml") : templatesPath;
    try {
        std::optional<platform::Value> read;
        if (!path.empty()) read = platform::PropertyList::read(path);
        if (!read || !read->isDictionary()) {
            platform::logLine(0, "Cannot load from CommandTemplate");
            return std::nullopt;
        }
        templatesCache = convertValue(*read).asDictionary();
    } catch (const std::exception&) {
        // A file that cannot be read leaves the cache as it was.
    }
    return templatesCache;
}

void TYFileSystemRep::commandTemplatesPath(const std::string& path) {
    std::lock_guard guard(templatesMutex);
    templatesPath = path;
    // Dropping the cache makes the next commandTemplates() call read from the new path.
    templatesCache.reset();
}

// Gives the DEFAULT section merged with the named one. An unknown name, or an entry that is not a
// dictionary, gives DEFAULT alone; a missing DEFAULT section throws.
platform::Dictionary TYFileSystemRep::dictForOS(const std::string& name) {
    const auto templates = commandTemplates();
    // Points into the local templates copy, so it is valid only while that copy lives.
    const platform::Value* defaults = nullptr;
    if (templates) {
        auto it = templates->find("DEFAULT");
        if (it != templates->end() && it->second.isDictionary()) defaults = &it->second;
    }
    if (!defaults)
        throw TYGenericException(platform::mainBundle().localizedString("Cannot find CommandTemplate.xml", "", ""));
    if (name == "DEFAULT") return defaults->asDictionary();
    auto named = templates->find(name);
    if (named == templates->end() || !named->second.isDictionary()) return defaults->asDictionary();
    return mergeDataFromDict(defaults->asDictionary(), named->second.asDictionary());
}

// The names include DEFAULT when the file has it, and the list is empty when nothing could be
// loaded.
StringArray TYFileSystemRep::osNames() {
    StringArray names;
    if (auto templates = commandTemplates())
        for (const auto& [name, value] : *templates) names.push_back(name);
    return names;
}

platform::Dictionary TYFileSystemRep::configDict() const { return dictForOS("DEFAULT"); }

// The site's own connection dictionary wins over the DEFAULT section. A null value there counts as
// absent and falls through; a key found in neither gives an empty Value. The templates are needed
// only on that fall-through, so only then can their absence throw.
platform::Value TYFileSystemRep::valueForConfigKey(const std::string& key) const {
    if (auto dict = connectionDict()) {
        auto it = dict->find(key);
        if (it != dict->end() && !it->second.isNull()) return it->second;
    }
    const auto config = configDict();
    auto it = config.find(key);
    return it == config.end() ? platform::Value() : it->second;
}

// Looks in the DEFAULT section's "Commands" table only, not in a section for a particular system.
// A missing table or command gives nullopt, but configDict() still throws when there is no DEFAULT
// section.
std::optional<platform::Dictionary> TYFileSystemRep::dictForCommand(const std::string& name) const {
    const auto config = configDict();
    auto commands = config.find("Commands");
    if (commands == config.end() || !commands->second.isDictionary()) return std::nullopt;
    const auto& table = commands->second.asDictionary();
    auto it = table.find(name);
    if (it == table.end() || !it->second.isDictionary()) return std::nullopt;
    return it->second.asDictionary();
}

platform::Value TYFileSystemRep::valueForCommandKey(const std::string& field, const std::string& command) const {
    auto templ = dictForCommand(command);
    if (!templ) return {};
    auto it = templ->find(field);
    return it == templ->end() ? platform::Value() : it->second;
}

// Returns the stored sequence, or fetches the configured default on first use and stores it.
std::string TYFileSystemRep::promptSequence() const {
    {
        std::lock_guard<TYTreeLock> guard(treeLock());
        if (!promptSequence_.empty()) return promptSequence_;
    }
    // Read with the tree lock released, since this takes the templates mutex and may load a file.
    const std::string sequence = configDict()["TYDefPromptSequence"].stringValue();
    std::lock_guard<TYTreeLock> guard(treeLock());
    // Checked again because another thread may have set a sequence while the lock was free; that
    // one is kept.
    if (promptSequence_.empty()) const_cast<TYFileSystemRep*>(this)->promptSequence_ = sequence;
    return promptSequence_;
}

void TYFileSystemRep::promptSequence(const std::string& sequence) {
    std::lock_guard<TYTreeLock> guard(treeLock());
    // Storing an empty string brings the configured default back at the next read.
    promptSequence_ = sequence;
}

}   // namespace tessaray
