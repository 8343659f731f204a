#include "plat/Registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "plat/ConfigHome.h"

namespace plat {
namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Key paths never end in or double a separator.
std::string NormalKey(const std::string& key) {
    std::string out;
    for (char c : key) {
        if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

// Names and values may hold any byte: '%', line breaks, '=' and brackets are written as %XX.
std::string Escape(const std::string& text, bool isName) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        bool special = c == '%' || c == '\n' || c == '\r' || (isName && (c == '=' || c == '[' || c == ']'));
        if (special) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

struct Key {
    std::string name;                                 // as first written
    std::vector<std::pair<std::string, std::string>> values;  // in write order
};

// Keys by their lower-case path.
using Store = std::map<std::string, Key>;

Store Parse(std::istream& in) {
    Store store;
    Key* current = nullptr;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line.front() == '[' && line.back() == ']') {
            std::string name = Unescape(line.substr(1, line.size() - 2));
            current = &store[Lower(name)];
            current->name = name;
        } else if (current) {
            size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            current->values.emplace_back(Unescape(line.substr(0, eq)), Unescape(line.substr(eq + 1)));
        }
    }
    return store;
}

void Write(std::ostream& out, const Store& store) {
    for (const auto& [lower, key] : store) {
        out << '[' << Escape(key.name, true) << "]\n";
        for (const auto& [name, value] : key.values) out << Escape(name, true) << '=' << Escape(value, false) << '\n';
    }
}

// Holds an exclusive lock on a companion lock file for one read-modify-write.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& file) {
        std::error_code ec;
        // A folder made for the store is its owner's only, as the store itself.
        if (file.has_parent_path() && !std::filesystem::exists(file.parent_path(), ec)) {
            std::filesystem::create_directories(file.parent_path(), ec);
            if (!ec)
                std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::replace, ec);
        }
        fd_ = ::open((file.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

Store Load(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return {};
    return Parse(in);
}

// The key store is written to a new file for its owner only (0600, whatever the umask or the mode
// of an older store), then renamed over the old one.
bool Save(const std::filesystem::path& file, const Store& store) {
    std::filesystem::path temp = file;
    temp += ".tmp";
    std::ostringstream text;
    Write(text, store);
    const std::string bytes = text.str();
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool written = ::fchmod(fd, 0600) == 0;
    for (size_t done = 0; written && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += static_cast<size_t>(n);
    }
    written = ::close(fd) == 0 && written;
    if (!written) {
        ::unlink(temp.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, file, ec);
    return !ec;
}

bool IsUnder(const std::string& lowerKey, const std::string& lowerParent) {
    return lowerKey.size() > lowerParent.size() && lowerKey.compare(0, lowerParent.size(), lowerParent) == 0 &&
           lowerKey[lowerParent.size()] == '\\';
}

void AddWithParents(Store& store, const std::string& key) {
    size_t pos = 0;
    while (true) {
        pos = key.find('\\', pos);
        std::string part = pos == std::string::npos ? key : key.substr(0, pos);
        Key& entry = store[Lower(part)];
        if (entry.name.empty()) entry.name = part;
        if (pos == std::string::npos) break;
        ++pos;
    }
}

}  // namespace

Registry::Registry(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path Registry::DefaultPath() {
    if (const char* explicitPath = std::getenv("DVR_REGISTRY"); explicitPath && *explicitPath) return explicitPath;
    return plat::ConfigHome() / "dvr" / "registry.ini";
}

bool Registry::CreateKey(const std::string& key) {
    std::string k = NormalKey(key);
    if (k.empty()) return false;
    FileLock lock(file_);
    Store store = Load(file_);
    AddWithParents(store, k);
    return Save(file_, store);
}

bool Registry::SetValue(const std::string& key, const std::string& name, const std::string& value) {
    std::string k = NormalKey(key);
    if (k.empty()) return false;
    FileLock lock(file_);
    Store store = Load(file_);
    AddWithParents(store, k);
    auto& values = store[Lower(k)].values;
    auto it = std::find_if(values.begin(), values.end(), [&](const auto& v) { return Lower(v.first) == Lower(name); });
    if (it != values.end()) {
        it->second = value;
    } else {
        values.emplace_back(name, value);
    }
    return Save(file_, store);
}

std::optional<std::string> Registry::GetValue(const std::string& key, const std::string& name) const {
    FileLock lock(file_);
    Store store = Load(file_);
    auto found = store.find(Lower(NormalKey(key)));
    if (found == store.end()) return std::nullopt;
    for (const auto& [n, v] : found->second.values) {
        if (Lower(n) == Lower(name)) return v;
    }
    return std::nullopt;
}

bool Registry::KeyExists(const std::string& key) const {
    FileLock lock(file_);
    Store store = Load(file_);
    return store.count(Lower(NormalKey(key))) != 0;
}

std::vector<std::string> Registry::SubKeys(const std::string& key) const {
    FileLock lock(file_);
    Store store = Load(file_);
    std::string parent = Lower(NormalKey(key));
    std::vector<std::string> names;
    for (const auto& [lower, entry] : store) {
        if (!IsUnder(lower, parent)) continue;
        std::string rest = entry.name.substr(parent.size() + 1);
        if (rest.find('\\') == std::string::npos) names.push_back(rest);
    }
    return names;
}

bool Registry::DeleteValue(const std::string& key, const std::string& name) {
    FileLock lock(file_);
    Store store = Load(file_);
    auto found = store.find(Lower(NormalKey(key)));
    if (found == store.end()) return true;
    auto& values = found->second.values;
    auto before = values.size();
    std::erase_if(values, [&](const auto& v) { return Lower(v.first) == Lower(name); });
    return values.size() == before || Save(file_, store);
}

bool Registry::DeleteTree(const std::string& key) {
    std::string k = Lower(NormalKey(key));
    if (k.empty()) return false;
    FileLock lock(file_);
    Store store = Load(file_);
    auto before = store.size();
    std::erase_if(store, [&](const auto& entry) { return entry.first == k || IsUnder(entry.first, k); });
    return store.size() == before || Save(file_, store);
}

}  // namespace plat
