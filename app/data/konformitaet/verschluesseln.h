#pragma once
// The writer of password-protected files: a whole unencrypted PDF rewritten
// as one revision encrypted with the standard security handler, revision 6
// (AES-256, crypt filter AESV3), with the permissions of the open password.

#include "data/pdf/verschluesselung.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFuture>
#include <QString>
#include <optional>

namespace velmor {

class AesSchluessel;
class Zufall;

namespace verschluesselung {

// What an encryption found besides its bytes.
struct Verschluesselt {
    QByteArray pdf;
    // The input held a signature (a /ByteRange in a /Sig dictionary). Its
    // /Contents stays in clear, but the rewrite moves every byte the
    // signature covers: it no longer matches the file.
    bool unterschrieben = false;
};

// The input (unencrypted, as the save pipeline writes it) protected with the
// open password and the permissions; `eigner` is the permissions password,
// none for a random one nobody knows. Fails with the reader's format errors
// on input it cannot read and when the trailer names no /Root.
QByteArray verschluesseln(const QByteArray& pdf, const std::optional<QString>& eigner, const QString& oeffnen,
                          const PdfRechte& rechte);
// The same with the finding, drawing every random value from `zufall`.
Verschluesselt verschluesselnMit(const QByteArray& pdf, const std::optional<QString>& eigner, const QString& oeffnen,
                                 const PdfRechte& rechte, Zufall& zufall);
// The input protected as `schutz` says: with the opened file's own security
// values and file key when it carries them (both of its passwords and its
// /P stay as they were), else with fresh values as above.
Verschluesselt verschluesselnMit(const QByteArray& pdf, const KennwortSchutz& schutz, Zufall& zufall);
// verschluesseln on copies of the arguments in a one-shot background worker.
QFuture<QByteArray> verschluesselnImHintergrund(const QByteArray& pdf, const std::optional<QString>& eigner,
                                                const QString& oeffnen, const PdfRechte& rechte);
QFuture<QByteArray> verschluesselnImHintergrund(const QByteArray& pdf, const KennwortSchutz& schutz);

// The protection of a file opened with `kennwort`: which of its passwords
// that is (the open password is also known when the handler lets the
// permissions password unlock it), the permissions of its /P and its
// security values with the file key. None when the file has no standard
// security handler of revision 2 to 6 or the password unlocks neither.
std::optional<KennwortSchutz> schutzLesen(const QByteArray& pdf, const QString& kennwort);
// The password a check of the written file opens it with: the open
// password, or the permissions password when the open one is unknown.
QString pruefKennwort(const KennwortSchutz& schutz);
// Whether the file holds a signature dictionary with a /ByteRange, which an
// encryption would leave without the bytes it covers.
bool unterschrieben(const QByteArray& pdf);
// The cipher a save of `schutz` writes, as people name it ("RC4, 40 Bit",
// "AES-128", "AES-256"): the opened file's own while the protection keeps
// that file's values, else AES-256, the one the writer makes anew.
QString verfahrenName(const KennwortSchutz& schutz);

// The revision 6 hash of a password (at most 127 octets), an 8-octet salt
// and the extra octets (empty, or the 48 octets of /U for the owner values).
QByteArray pdfHash2B(QByteArrayView kennwort, QByteArrayView salz, QByteArrayView extra);

// The inner steps, open for the tests.
struct Sicherheitswerte {
    QByteArray o, u, oe, ue, perms;
};
// A password as the handler takes it: its UTF-8 octets, cut to 127.
QByteArray _kennwortBytes(const QString& kennwort);
Sicherheitswerte _sicherheitswerte(const QByteArray& dateiSchluessel, const QByteArray& nutzer,
                                   const QByteArray& eigner, qint32 p, Zufall& zufall);
// Every string of an object's text (no stream data) encrypted with a fresh
// vector and written in hexadecimal; in a signature dictionary its /Contents
// stays as it is. A string without its end is copied unchanged from there.
QByteArray _stringsVerschluesseln(QByteArrayView text, AesSchluessel& schluessel, Zufall& zufall);
// RC4 of the data (encrypting and decrypting alike).
QByteArray _rc4(QByteArrayView schluessel, QByteArrayView daten);
// The key of one object below /V 5: the file key, the object's number and
// generation (and "sAlT" for AES) hashed, cut to at most 16 bytes.
QByteArray _objektSchluessel(const DateiSicherheit& sicherheit, qint64 nummer, int generation);

}  // namespace verschluesselung
}  // namespace velmor
