/*
 * Feeds bytes to a Qt hash held behind a pointer, which keeps Qt out of the header, and gives the
 * digest as hex.
 */
#include "platform/Digest.h"

#include <QtCore/QCryptographicHash>

namespace platform {

struct Sha256::Impl
{
    QCryptographicHash hash{QCryptographicHash::Sha256};
};

Sha256::Sha256() : mImpl(std::make_unique<Impl>()) {}

// Defined here because unique_ptr can delete Impl only where that type is complete.
Sha256::~Sha256() = default;

void Sha256::Add(const void* bytes, size_t count)
{
    const char* p = static_cast<const char*>(bytes);
    // QByteArrayView takes a signed size; feed huge inputs in pieces.
    while (count > 0) {
        // At most 1 GiB a turn: 2.5 GiB goes in as 1, 1 and 0.5.
        size_t piece = count < (size_t(1) << 30) ? count : (size_t(1) << 30);
        mImpl->hash.addData(QByteArrayView(p, qsizetype(piece)));
        p += piece;
        count -= piece;
    }
}

std::string Sha256::HexDigest() const
{
    return mImpl->hash.result().toHex().toStdString();
}

} // namespace platform
