/*
 * Hashes passwords through libsodium and checks typed text against what is stored, settling empty
 * and locked values before any hashing is done.
 */
#include "passwords.h"

#include "error.h"

#include <sodium.h>

namespace lantira::passwords {

void ensureSodium()
{
    // The static runs sodium_init once per process; a failure is remembered too, so later calls
    // throw again without retrying.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw Error(QStringLiteral("Не удалось инициализировать библиотеку libsodium."));
}

QString hash(const QString &password)
{
    ensureSodium();
    QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const int rc = crypto_pwhash_str(out, utf8.constData(), quint64(utf8.size()),
                                     crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    // The UTF-8 copy is wiped before rc is looked at, so the throwing path leaves none behind
    // either.
    sodium_memzero(utf8.data(), size_t(utf8.size()));
    if (rc != 0)
        throw Error(QStringLiteral("Не хватает памяти для вычисления хеша пароля."));
    return QString::fromLatin1(out);
}

bool matches(const QVariant &stored, const QString &typed)
{
    const QString hashText = stored.isNull() ? QString() : stored.toString();
    if (hashText.isEmpty())
        return typed.isEmpty();
    // Locked is a marker, not a hash, so it is refused before verification.
    if (hashText == Locked)
        return false;
    ensureSodium();
    QByteArray utf8 = typed.toUtf8();
    const QByteArray h = hashText.toLatin1();
    const bool ok = crypto_pwhash_str_verify(h.constData(), utf8.constData(), quint64(utf8.size())) == 0;
    sodium_memzero(utf8.data(), size_t(utf8.size()));
    return ok;
}

} // namespace lantira::passwords
