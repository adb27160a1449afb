/*
 * Gives names to the object identifiers that the signature code compares and writes, as dotted
 * strings. A check such as the one in Pfx::_hash is plain string equality with what Der::alsOid
 * returns, so a constant must match that form exactly, without spaces or leading zeros. The
 * exception is pkcs12PbePraefix, which ends in a dot and is tested with startsWith; the arc after
 * it selects the cipher. As inline variables the constants are one object each across the program.
 */
#pragma once
// Object identifiers of the signature code, in the dotted form that
// Der::alsOid gives and Der::oid takes.

#include <QString>

namespace velmor::oid {

// PKCS#7 / CMS content types
inline const QString daten = QStringLiteral("1.2.840.113549.1.7.1");
inline const QString signierteDaten = QStringLiteral("1.2.840.113549.1.7.2");
inline const QString verschluesselteDaten = QStringLiteral("1.2.840.113549.1.7.6");
// Content type of the payload inside an RFC 3161 time-stamp token, which is itself a signed-data
// message.
inline const QString tstInfo = QStringLiteral("1.2.840.113549.1.9.16.1.4");

// attributes
inline const QString inhaltsTyp = QStringLiteral("1.2.840.113549.1.9.3");
inline const QString nachrichtenDigest = QStringLiteral("1.2.840.113549.1.9.4");
inline const QString signierZeit = QStringLiteral("1.2.840.113549.1.9.5");
// This attribute identifies the signer's certificate by its SHA-1 hash; the V2 form below can name
// another digest.
inline const QString signingCertificate = QStringLiteral("1.2.840.113549.1.9.16.2.12");
inline const QString signingCertificateV2 = QStringLiteral("1.2.840.113549.1.9.16.2.47");
inline const QString zeitstempelToken = QStringLiteral("1.2.840.113549.1.9.16.2.14");
// Pfx::_lokaleId looks for this attribute on bags, to pair a key with its certificate.
inline const QString lokaleSchluesselId = QStringLiteral("1.2.840.113549.1.9.21");
inline const QString emailAdresse = QStringLiteral("1.2.840.113549.1.9.1");

// PKCS#12 bags
inline const QString schluesselBeutel = QStringLiteral("1.2.840.113549.1.12.10.1.1");
inline const QString verhuellterSchluesselBeutel = QStringLiteral("1.2.840.113549.1.12.10.1.2");
inline const QString zertifikatBeutel = QStringLiteral("1.2.840.113549.1.12.10.1.3");
inline const QString x509Zertifikat = QStringLiteral("1.2.840.113549.1.9.22.1");

// password-based encryption
inline const QString pkcs12PbePraefix = QStringLiteral("1.2.840.113549.1.12.1.");
// PBES2 names its key derivation and its cipher separately in the parameters, unlike the PKCS#12
// schemes, where one identifier fixes both.
inline const QString pbes2 = QStringLiteral("1.2.840.113549.1.5.13");
inline const QString pbkdf2 = QStringLiteral("1.2.840.113549.1.5.12");
// Also the PRF of PBKDF2 when the parameters name none.
inline const QString hmacSha1 = QStringLiteral("1.2.840.113549.2.7");
inline const QString hmacSha256 = QStringLiteral("1.2.840.113549.2.9");
inline const QString aes128Cbc = QStringLiteral("2.16.840.1.101.3.4.1.2");
inline const QString aes192Cbc = QStringLiteral("2.16.840.1.101.3.4.1.22");
inline const QString aes256Cbc = QStringLiteral("2.16.840.1.101.3.4.1.42");
inline const QString desEde3Cbc = QStringLiteral("1.2.840.113549.3.7");

// digests and keys
inline const QString sha1 = QStringLiteral("1.3.14.3.2.26");
inline const QString sha256 = QStringLiteral("2.16.840.1.101.3.4.2.1");
inline const QString sha384 = QStringLiteral("2.16.840.1.101.3.4.2.2");
inline const QString sha512 = QStringLiteral("2.16.840.1.101.3.4.2.3");
inline const QString rsaVerschluesselung = QStringLiteral("1.2.840.113549.1.1.1");
inline const QString sha256MitRsa = QStringLiteral("1.2.840.113549.1.1.11");
inline const QString rsaPss = QStringLiteral("1.2.840.113549.1.1.10");
inline const QString ecOeffentlich = QStringLiteral("1.2.840.10045.2.1");
inline const QString ecdsaMitSha256 = QStringLiteral("1.2.840.10045.4.3.2");

// names and extensions
inline const QString gemeinerName = QStringLiteral("2.5.4.3");
inline const QString organisation = QStringLiteral("2.5.4.10");
inline const QString schluesselVerwendung = QStringLiteral("2.5.29.15");
inline const QString basisEinschraenkungen = QStringLiteral("2.5.29.19");
inline const QString erweiterteNutzung = QStringLiteral("2.5.29.37");
inline const QString zeitstempelNutzung = QStringLiteral("1.3.6.1.5.5.7.3.8");

}  // namespace velmor::oid
