// Password import: a CSV file's logins go into the profile's password store,
// which is kept encrypted (AES-256-GCM) under a key held in the keyring.
// Without a keyring nothing is imported: passwords are never written in the
// clear, and the reply only counts what happened.

#include "engine/framework/Engine.h"
#include "engine/framework/EngineKeyring.h"
#include "engine/framework/PasswordFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <qt6keychain/keychain.h>

#include <map>
#include <optional>

namespace plenix::engine {

namespace {

constexpr const char* privateText = "Website data controls are unavailable in private contexts.";
constexpr const char* noKeyringText = "No keyring is available to protect imported passwords, so none were imported.";
constexpr qint64 maximumCSVBytes = 16 * 1024 * 1024;
// AES-256 takes 256 / 8 = 32 bytes. OpenSSL gets only a pointer to the key, so the length must be
// checked before seal or open is called.
constexpr int keyBytes = 32;
// The default nonce length of GCM in OpenSSL, which is why neither seal nor open sets one.
constexpr int nonceBytes = 12;
constexpr int tagBytes = 16;
// Starts each sealed store, and open refuses data without it; changing it makes existing stores
// unreadable.
const QByteArray storeMagic = QByteArrayLiteral("PLXPW1");
// Keys are looked up under this name. If it changed, an existing key would count as not found and
// a new one would be made that cannot open the old store.
const QString keyringService = QStringLiteral("Plenix Safe Storage");

// --- the keyring ---

enum class KeyStatus { found, notFound, unavailable };
using KeyRead = std::function<void(KeyStatus, QByteArray)>;
using KeyWrite = std::function<void(bool stored)>;

// Empty means the system keyring through QKeychain. readKey and writeKey look here on each call,
// so a change takes effect at the next one.
std::optional<PlenixEngineKeyringV1>& injectedKeyring()
{
    static std::optional<PlenixEngineKeyringV1> keyring;
    return keyring;
}

// An injected keyring answers before this returns, QKeychain later from the event loop, so callers
// must be ready for both. Only notFound may lead to a new key: reporting a failed read that way
// would replace a key that still seals a store.
void readKey(const QString& account, KeyRead done)
{
    if (const auto& keyring = injectedKeyring()) {
        // Larger than a key, so an entry of up to 64 bytes arrives with its true length and
        // profileKey can turn down a wrong size.
        unsigned char secret[64] = {};
        size_t length = 0;
        const int status =
            keyring->read(keyring->user_data, account.toUtf8().constData(), secret, sizeof secret, &length);
        // A length past the buffer is not the key, and nothing beyond it is read.
        if (status == 0 && length > sizeof secret)
            return done(KeyStatus::unavailable, {});
        if (status == 0)
            return done(KeyStatus::found, QByteArray(reinterpret_cast<const char*>(secret), static_cast<int>(length)));
        // The injected read returns 0 for found and 1 for not found; other values count as
        // unavailable.
        return done(status == 1 ? KeyStatus::notFound : KeyStatus::unavailable, {});
    }
    auto* job = new QKeychain::ReadPasswordJob(keyringService);
    job->setAutoDelete(true);
    // Never the library's plain-file fallback: that would be the clear text
    // this store exists to avoid.
    job->setInsecureFallback(false);
    job->setKey(account);
    // The lambda holds its own copy of done, as readKey has returned by the time the job finishes.
    QObject::connect(job, &QKeychain::Job::finished, job, [job, done](QKeychain::Job*) {
        if (job->error() == QKeychain::NoError)
            return done(KeyStatus::found, job->binaryData());
        done(job->error() == QKeychain::EntryNotFound ? KeyStatus::notFound : KeyStatus::unavailable, {});
    });
    job->start();
}

void writeKey(const QString& account, const QByteArray& secret, KeyWrite done)
{
    if (const auto& keyring = injectedKeyring()) {
        return done(keyring->write(keyring->user_data, account.toUtf8().constData(),
                        reinterpret_cast<const unsigned char*>(secret.constData()), static_cast<size_t>(secret.size()))
            == 0);
    }
    auto* job = new QKeychain::WritePasswordJob(keyringService);
    job->setAutoDelete(true);
    // As in readKey: with no keyring the write fails, and the key does not land in a plain file.
    job->setInsecureFallback(false);
    job->setKey(account);
    job->setBinaryData(secret);
    QObject::connect(job, &QKeychain::Job::finished, job,
        [job, done](QKeychain::Job*) { done(job->error() == QKeychain::NoError); });
    job->start();
}

using KeyDone = std::function<void(std::optional<QByteArray>)>;

// Imports waiting for the key of each account being read or made. Main thread only.
std::map<QString, std::vector<KeyDone>>& pendingKeys()
{
    static std::map<QString, std::vector<KeyDone>> pending;
    return pending;
}

// The profile's key: the stored one, or a new one stored first. Nothing
// when the keyring cannot give or keep one. Requests for an account already
// asked for wait for that answer: two imports each making a key would leave
// the store sealed under a key the keyring no longer holds.
void profileKey(const QString& account, KeyDone done)
{
    auto& pending = pendingKeys();
    // An entry in the map means a read is under way, so this caller only joins the list and starts
    // no second one.
    if (const auto asked = pending.find(account); asked != pending.end())
        return asked->second.push_back(std::move(done));
    // Queued before the read starts, because an injected keyring may answer inside readKey, and
    // answer would then find nobody waiting.
    pending[account].push_back(std::move(done));
    const auto answer = [account](std::optional<QByteArray> key) {
        auto& waiting = pendingKeys();
        const auto found = waiting.find(account);
        if (found == waiting.end())
            return;
        // The list is moved out and its entry erased before any waiter runs. A waiter that asks
        // for the key again thus starts a new read and does not grow the vector being walked.
        const std::vector<KeyDone> waiters = std::move(found->second);
        waiting.erase(found);
        for (const KeyDone& waiter : waiters)
            waiter(key);
    };
    readKey(account, [account, answer](KeyStatus status, QByteArray key) {
        // A stored key of another size is refused, not replaced: OpenSSL would read 32 bytes
        // whatever the length, and a new key could not open the existing store.
        if (status == KeyStatus::found)
            return answer(key.size() == keyBytes ? std::optional(key) : std::nullopt);
        if (status == KeyStatus::unavailable)
            return answer(std::nullopt);
        QByteArray fresh(keyBytes, '\0');
        if (RAND_bytes(reinterpret_cast<unsigned char*>(fresh.data()), keyBytes) != 1)
            return answer(std::nullopt);
        // The fresh key is handed out only once the keyring has kept it. Otherwise the store would
        // be sealed under a key that is gone after this run.
        writeKey(account, fresh,
            [fresh, answer](bool stored) { answer(stored ? std::optional(fresh) : std::nullopt); });
    });
}

// --- the encrypted store ---

using Cipher = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::optional<QByteArray> seal(const QByteArray& key, const QByteArray& plain)
{
    // Each seal draws a new nonce, since GCM loses its protection when one is used twice under the
    // same key. It is not secret and is stored beside the data.
    QByteArray nonce(nonceBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), nonceBytes) != 1)
        return std::nullopt;
    Cipher cipher(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // GCM output is as long as its input; the spare 16 bytes are cut off by the truncate below.
    QByteArray sealed(plain.size() + 16, '\0');
    int written = 0;
    int last = 0;
    QByteArray tag(tagBytes, '\0');
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* n = reinterpret_cast<const unsigned char*>(nonce.constData());
    // The order matters: the tag exists only after EncryptFinal has run. The first failing step
    // ends the chain, and the unique_ptr frees the context on each way out.
    if (!cipher || EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, k, n) != 1
        || EVP_EncryptUpdate(cipher.get(), reinterpret_cast<unsigned char*>(sealed.data()), &written,
               reinterpret_cast<const unsigned char*>(plain.constData()), static_cast<int>(plain.size()))
            != 1
        || EVP_EncryptFinal_ex(cipher.get(), reinterpret_cast<unsigned char*>(sealed.data()) + written, &last) != 1
        || EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_GET_TAG, tagBytes, tag.data()) != 1)
        return std::nullopt;
    sealed.truncate(written + last);
    // Layout: 6 bytes of magic, 12 of nonce, 16 of tag, then the ciphertext. A plaintext of 100
    // bytes gives 134. open cuts at the same offsets, so both must change together.
    return storeMagic + nonce + tag + sealed;
}

// Reverses seal. Gives nullopt for a foreign or short file, a wrong key or altered data, without
// telling which.
std::optional<QByteArray> open(const QByteArray& key, const QByteArray& stored)
{
    const int header = static_cast<int>(storeMagic.size()) + nonceBytes + tagBytes;
    if (!stored.startsWith(storeMagic) || stored.size() < header)
        return std::nullopt;
    // With a 6-byte magic the nonce starts at 6, the tag at 18 and the ciphertext at 34.
    const QByteArray nonce = stored.mid(storeMagic.size(), nonceBytes);
    QByteArray tag = stored.mid(storeMagic.size() + nonceBytes, tagBytes);
    const QByteArray sealed = stored.mid(header);
    Cipher cipher(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    QByteArray plain(sealed.size() + 16, '\0');
    int written = 0;
    int last = 0;
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* n = reinterpret_cast<const unsigned char*>(nonce.constData());
    // The tag must be set before DecryptFinal, which is the step that checks it. What
    // DecryptUpdate wrote is unverified until then, so plain is returned only after the whole
    // chain succeeds.
    if (!cipher || EVP_DecryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, k, n) != 1
        || EVP_DecryptUpdate(cipher.get(), reinterpret_cast<unsigned char*>(plain.data()), &written,
               reinterpret_cast<const unsigned char*>(sealed.constData()), static_cast<int>(sealed.size()))
            != 1
        || EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_TAG, tagBytes, tag.data()) != 1
        || EVP_DecryptFinal_ex(cipher.get(), reinterpret_cast<unsigned char*>(plain.data()) + written, &last) != 1)
        return std::nullopt;
    plain.truncate(written + last);
    return plain;
}

} // namespace

// The file is checked and parsed before the key is asked for, so a bad file never causes a key to
// be made. The reply may come after this function returns, so user_data must stay valid until
// then.
void plenix_import_passwords(QVKContext* context, const char* file_path_utf8, void* user_data, QVKTextReply reply)
{
    ProfileShare* share = regularShare(context, privateText, user_data, reply);
    if (!share)
        return;
    const QString folder = profileFolder(*share);
    if (folder.isEmpty())
        return replyError(user_data, reply, "The engine was started without a profile directory.");
    if (!file_path_utf8)
        return replyError(user_data, reply, "Choose a local password CSV.");
    // Only a plain file: opening a pipe blocks, and a device never ends.
    QFile file(QFile::decodeName(file_path_utf8));
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return replyError(user_data, reply, "The password CSV could not be read.");
    // Checked before readAll, so that an oversized file is not loaded into memory.
    if (file.size() > maximumCSVBytes)
        return replyError(user_data, reply, "The password CSV is larger than 16 MB.");
    QByteArray bytes = file.readAll();
    // These three bytes are the UTF-8 byte order mark, not part of the first column's name.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const std::vector<QStringList> records = passwords::csvRecords(QString::fromUtf8(bytes));
    // The empty check comes first because front() needs a record, and merge relies on it too. A
    // username column is not required.
    if (records.empty() || !records.front().contains(QStringLiteral("password"), Qt::CaseInsensitive)
        || !records.front().contains(QStringLiteral("url"), Qt::CaseInsensitive))
        return replyError(user_data, reply, "The file is not a password CSV with url and password columns.");

    const QString storePath = QDir(folder).filePath(QStringLiteral("Imported Passwords"));
    // Each profileKey value has its own keyring entry, with Default standing in for an empty one.
    const QString account = QStringLiteral("Passwords ")
        + (share->profileKey.empty() ? QStringLiteral("Default") : QString::fromStdString(share->profileKey));
    // Captures by copy, since the locals may be gone when the key arrives. share is left out and
    // must not be used inside: account and storePath already carry what is needed from it.
    profileKey(account, [=](std::optional<QByteArray> key) {
        if (!key)
            return replyError(user_data, reply, noKeyringText);
        std::vector<passwords::Login> stored;
        // Read here, not before the key request: imports waiting for the same key run one after
        // another, and each must see what the previous one saved. A missing store is simply an
        // empty list.
        QFile existing(storePath);
        if (existing.exists()) {
            const auto plain = existing.open(QIODevice::ReadOnly) ? open(*key, existing.readAll()) : std::nullopt;
            const auto logins = plain ? passwords::decodeLogins(*plain) : std::nullopt;
            // Never replaced when unreadable: that would lose the saved logins.
            if (!logins)
                return replyError(user_data, reply, "The saved passwords could not be read with the keyring's key.");
            stored = *logins;
        }
        const passwords::Counts counts = passwords::merge(records, stored);
        const auto sealed = seal(*key, passwords::encodeLogins(stored));
        // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed or
        // short write leaves the old store as it was.
        QSaveFile out(storePath);
        if (!sealed || !out.open(QIODevice::WriteOnly) || out.write(*sealed) != sealed->size() || !out.commit())
            return replyError(user_data, reply, "The imported passwords could not be saved.");
        // Readable and writable by the owner alone. It follows the commit because only then does
        // the path name the new file.
        QFile::setPermissions(storePath, QFile::ReadOwner | QFile::WriteOwner);
        // The four numbers add up to the data rows: five rows with two new logins, one already
        // stored, one with another password and one without a password give 2, 1, 1 and 1.
        replyText(user_data, reply,
            QJsonDocument(
                QJsonObject {{QStringLiteral("added"), counts.added}, {QStringLiteral("existing"), counts.existing},
                    {QStringLiteral("conflicts"), counts.conflicts}, {QStringLiteral("rejected"), counts.rejected}})
                .toJson(QJsonDocument::Compact));
    });
}

} // namespace plenix::engine

// The struct is copied, so the caller need not keep it, but its functions and user_data must stay
// valid while it is installed. Null goes back to QKeychain.
extern "C" __attribute__((visibility("default"))) void PlenixEngineUseKeyring(const PlenixEngineKeyringV1* keyring)
{
    if (keyring)
        plenix::engine::injectedKeyring() = *keyring;
    else
        plenix::engine::injectedKeyring().reset();
}
