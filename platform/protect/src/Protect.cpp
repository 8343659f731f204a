#include "protect/Protect.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

#include "plat/ConfigHome.h"

namespace plat {
namespace {

constexpr std::string_view kPrefix = "enc1:";
constexpr size_t kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr int kBase64 = sodium_base64_VARIANT_ORIGINAL;

bool ReadAll(int fd, unsigned char* out, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd, out + done, size - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const unsigned char* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

Protector::Protector(std::filesystem::path keyFile) : keyFile_(std::move(keyFile)) {}

std::filesystem::path Protector::DefaultKeyPath()
{
    if (const char* env = std::getenv("DVR_PROTECT_KEY"); env && *env)
        return env;
    return plat::ConfigHome() / "dvr" / "machine.key";
}

bool Protector::IsProtectedForm(std::string_view text)
{
    return text.substr(0, kPrefix.size()) == kPrefix;
}

bool Protector::LoadKey(unsigned char* key, bool create) const
{
    if (sodium_init() < 0)
        return false;
    int fd = open(keyFile_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        const bool ok = ReadAll(fd, key, kKeyBytes);
        close(fd);
        return ok;
    }
    if (!create)
        return false;
    std::error_code ec;
    if (keyFile_.has_parent_path())
        std::filesystem::create_directories(keyFile_.parent_path(), ec);
    // Written under a temporary name and linked into place, so a reader never sees half a key
    // and two first users cannot end up with different keys.
    const std::filesystem::path temp = keyFile_.string() + ".new." + std::to_string(getpid());
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    randombytes_buf(key, kKeyBytes);
    const bool written = WriteAll(fd, key, kKeyBytes) && fsync(fd) == 0;
    close(fd);
    const bool linked = written && link(temp.c_str(), keyFile_.c_str()) == 0;
    unlink(temp.c_str());
    if (linked)
        return true;
    // Someone else created it first: use theirs.
    return LoadKey(key, false);
}

std::optional<std::string> Protector::Protect(std::string_view plain, std::string_view purpose) const
{
    unsigned char key[kKeyBytes];
    if (!LoadKey(key, true))
        return std::nullopt;
    std::vector<unsigned char> box(kNonceBytes + plain.size() + kTagBytes);
    randombytes_buf(box.data(), kNonceBytes);
    unsigned long long sealedSize = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        box.data() + kNonceBytes, &sealedSize, reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
        reinterpret_cast<const unsigned char*>(purpose.data()), purpose.size(), nullptr, box.data(), key);
    sodium_memzero(key, sizeof key);
    std::string text(sodium_base64_ENCODED_LEN(box.size(), kBase64), '\0');
    sodium_bin2base64(text.data(), text.size(), box.data(), box.size(), kBase64);
    text.resize(text.size() - 1);  // the terminating zero
    return std::string(kPrefix) + text;
}

std::optional<std::string> Protector::Unprotect(std::string_view sealed, std::string_view purpose) const
{
    if (!IsProtectedForm(sealed))
        return std::nullopt;
    const std::string_view body = sealed.substr(kPrefix.size());
    std::vector<unsigned char> box(body.size());
    size_t boxSize = 0;
    if (sodium_init() < 0 ||
        sodium_base642bin(box.data(), box.size(), body.data(), body.size(), nullptr, &boxSize, nullptr, kBase64) != 0 ||
        boxSize < kNonceBytes + kTagBytes)
        return std::nullopt;
    unsigned char key[kKeyBytes];
    if (!LoadKey(key, false))
        return std::nullopt;
    std::string plain(boxSize - kNonceBytes - kTagBytes, '\0');
    unsigned long long plainSize = 0;
    const int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(
        reinterpret_cast<unsigned char*>(plain.data()), &plainSize, nullptr, box.data() + kNonceBytes,
        boxSize - kNonceBytes, reinterpret_cast<const unsigned char*>(purpose.data()), purpose.size(), box.data(), key);
    sodium_memzero(key, sizeof key);
    if (rc != 0)
        return std::nullopt;
    plain.resize(plainSize);
    return plain;
}

}  // namespace plat
