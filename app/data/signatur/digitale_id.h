#pragma once
// A digital ID of the user's own: an RSA key pair and a self-signed X.509
// version 3 signing certificate, packed into a PKCS#12 file.

#include "data/signatur/der.h"
#include "data/signatur/krypto.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QString>
#include <memory>

namespace velmor::digitale_id {

// Creates the PKCS#12 bytes on a one-shot background worker with the
// current time. E-mail and organisation may be empty; an e-mail address with
// a character outside ASCII fails with a format error, which result() of
// the future throws.
QFuture<QByteArray> digitaleIdErstellen(const QString& email, const QString& kennwort, const QString& name,
                                        const QString& organisation);
// The same, synchronously, at the UTC time `zeit`.
QByteArray _erstellen(const QString& name, const QString& organisation, const QString& email,
                      const QString& kennwort, const QDateTime& zeit);
// With a given random source for the serial number and the PKCS#12 salts
// (the key pair itself always comes from OpenSSL's generator).
QByteArray _erstellen(const QString& name, const QString& organisation, const QString& email,
                      const QString& kennwort, const QDateTime& zeit, Zufall& zufall);
std::unique_ptr<Zufall> _zufall();
GrosseZahl _zahlAus(const QByteArray& bytes);
// UTCTime before 2050, GeneralizedTime from 2050 on.
Der _zeit(const QDateTime& zeit);

}  // namespace velmor::digitale_id
