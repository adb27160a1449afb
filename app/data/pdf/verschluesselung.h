#pragma once
// Permissions and password protection of a document.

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

// The protection applied when a document is saved.
struct KennwortSchutz {
    // The permissions (owner) password; none: a random one is made at save.
    std::optional<QString> eigner;
    // The open (user) password.
    QString oeffnen;
    // What someone who knows only the open password may do.
    PdfRechte rechte;

    bool operator==(const KennwortSchutz&) const = default;
};

namespace verschluesselung {

// The permissions of the bits an opened file reports (print 4, modify 8,
// copy 16, annotate and fill forms 32); none (no security handler) allows
// everything.
PdfRechte rechteAus(std::optional<qint64> bits);

}  // namespace verschluesselung
}  // namespace velmor
