#include <map>
#include <mutex>

#include "LangTexts.h"
#include "plat/mfc/ResourceAbi.h"

namespace {

// Resources are built once on first request and kept for the library's life.
struct Cache {
    std::mutex lock;
    std::map<std::pair<int, int>, std::string> items;
};

Cache& TheCache() {
    static Cache cache;
    return cache;
}

std::string Build(int kind, int id) {
    switch (kind) {
        case KVL_RES_DIALOG: return kvllang::TemplateText(id);
        case KVL_RES_STRING: {
            auto it = kvllang::Texts().find(id);
            return it == kvllang::Texts().end() ? std::string() : it->second;
        }
        case KVL_RES_BITMAP: return kvllang::PictureBmp(id, false);
        case KVL_RES_ICON: return kvllang::PictureBmp(id, true);
        default: return {};
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const void* KvlResFind(int kind, int id, size_t* size) {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    auto key = std::make_pair(kind, id);
    auto it = cache.items.find(key);
    if (it == cache.items.end()) {
        std::string built = Build(kind, id);
        // A string may be empty and still exist; other kinds are missing when empty.
        bool exists = kind == KVL_RES_STRING ? kvllang::Texts().count(id) != 0 : !built.empty();
        if (!exists) return nullptr;
        it = cache.items.emplace(key, std::move(built)).first;
    }
    if (size) *size = it->second.size();
    return it->second.data();
}
