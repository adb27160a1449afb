#pragma once
// Certificates and keys on PKCS#11 tokens, through the modules p11-kit has
// registered on this system (smart cards, software tokens). A certificate
// counts as the user's when a private key of the same CKA_ID is on its
// token, or when the token hides its keys until the PIN is given. Every
// call loads and releases the modules itself; nothing is kept between
// calls.

#include <QByteArray>
#include <QList>
#include <QString>
#include <stdexcept>

namespace velmor::pkcs11 {

struct TokenZertifikat {
    QByteArray der;
    QByteArray id;       // CKA_ID shared with its key
    QString token;       // the token's label
    bool pinNoetig = false;
};

// A failure with the text the channel sends ("PIN falsch", "CKR 0x…").
class TokenFehler : public std::runtime_error {
public:
    explicit TokenFehler(const QString& text) : std::runtime_error(text.toStdString()), _text(text) {}
    const QString& text() const { return _text; }

private:
    QString _text;
};

// Every certificate with a key on every token present.
QList<TokenZertifikat> zertifikate();

// Signs `signiert` with the key of `zertifikat` on its token, logging in
// with `pin` when the token asks for it: PKCS#1 v1.5 over SHA-256 for RSA
// keys, ECDSA over SHA-256 (returned as a DER ECDSA-Sig-Value) for EC
// keys. Throws TokenFehler ("PIN falsch", "Kein privater Schlüssel zum
// Zertifikat", …) when the token refuses.
QByteArray signieren(const TokenZertifikat& zertifikat, const QString& pin, bool rsa, const QByteArray& signiert);

}  // namespace velmor::pkcs11
