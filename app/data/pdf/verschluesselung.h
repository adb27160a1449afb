#pragma once
// Permissions and password protection of a document.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace velmor {

// The four document permissions. All true stands for a file without
// restrictions.
struct PdfRechte {
    bool drucken = true;
    bool aendern = true;
    bool kopieren = true;
    bool kommentieren = true;

    bool operator==(const PdfRechte&) const = default;

    // Everything allowed.
    static constexpr PdfRechte alle() { return {}; }
    // The /P value: -3904 with the bits of each permission added (-4 for all).
    qint32 pWert() const;
};

// The security values of an opened protected file (standard security
// handler), kept with its file key so that a save which leaves the
// protection alone writes it as the file had it: both passwords keep
// working and its /P stays, whether or not the program knows the passwords.
struct DateiSicherheit {
    // How strings and streams are encrypted: RC4 (/V 1 or 2), AES-128
    // (/V 4, AESV2) or AES-256 (/V 5, AESV3).
    enum class Verfahren { rc4, aes128, aes256 };
    Verfahren verfahren = Verfahren::aes256;
    int v = 5;
    int r = 6;
    // The key length in bytes (5 to 16 for RC4 and AES-128, 32 for AES-256).
    int laenge = 32;
    QByteArray o, u, oe, ue, perms;
    qint32 p = -4;
    bool metadatenVerschluesselt = true;
    // The first element of the file's /ID: part of the key below /V 5, so
    // the file keeps it.
    QByteArray id0;
    // The file key both passwords unlock.
    QByteArray schluessel;
    // The open password is not known (the file was opened with the
    // permissions password, and its handler keeps only a hash of the other).
    bool oeffnenUnbekannt = false;
    // The open password stays as the file has it (its /U and /UE with the
    // file key), the permissions password and the permissions are chosen
    // anew: the writer makes /O, /OE, /P and /Perms afresh (AES-256 only).
    bool eignerErneuern = false;

    bool operator==(const DateiSicherheit&) const = default;
};

// The protection applied when a document is saved.
struct KennwortSchutz {
    // The permissions (owner) password; none: a random one is made at save.
    std::optional<QString> eigner;
    // The open (user) password.
    QString oeffnen;
    // What someone who knows only the open password may do.
    PdfRechte rechte;
    // The values of the opened file this protection is; none for one chosen
    // in the program, which a save writes with fresh values.
    std::optional<DateiSicherheit> datei;

    bool operator==(const KennwortSchutz&) const = default;
    // Opening the file asks for a password (known or not).
    bool mitOeffnenKennwort() const { return !oeffnen.isEmpty() || (datei && datei->oeffnenUnbekannt); }
    // The same passwords and permissions, whatever values carry them.
    bool gleicheWahl(const KennwortSchutz& o) const {
        return eigner == o.eigner && oeffnen == o.oeffnen && rechte == o.rechte;
    }
};

namespace verschluesselung {

// The permissions of the bits an opened file reports (print 4, modify 8,
// copy 16, annotate and fill forms 32); none (no security handler) allows
// everything.
PdfRechte rechteAus(std::optional<qint64> bits);

}  // namespace verschluesselung
}  // namespace velmor
