#pragma once
// What the signing dialog offers again next time, beside the settings file:
// the last signature's settings (signaturstil.json), the named profiles
// (signaturprofile.json) and the self-made digital IDs (the folder
// digitale_ids of PKCS#12 files). The stores hold nothing in memory; every
// call goes to the disk. A file the program cannot read is set aside at the
// next save, never overwritten.

#include "data/signieren/signatur_stil.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

#include <nlohmann/json_fwd.hpp>

namespace velmor {

struct SignaturProfil {
    // Never blank.
    QString titel;
    SignaturStil stil;
    QString grund;
    QString ort;

    bool operator==(const SignaturProfil&) const = default;

    // "titel", "stil", then "grund" and "ort" when not empty.
    nlohmann::ordered_json toJson() const;
    // None unless an object with a "titel" text that is not blank (kept
    // untrimmed) and a "stil" object; "grund" and "ort" when texts. A style
    // that fails to read fails with its FormatFehler.
    static std::optional<SignaturProfil> fromJson(const nlohmann::ordered_json& wert);
};

// The settings of the last signature as loaded.
struct LetzteSignatur {
    QString grund;
    QString ort;
    bool pades = true;
    SignaturStil stil;
    // Empty when no timestamp was asked for.
    QString zeitstempel;
};

class SignaturStilSpeicher {
public:
    // `ordner` empty: the folder of the process-wide settings.
    explicit SignaturStilSpeicher(QString ordner = {}) : _ordner(std::move(ordner)) {}

    QString datei() const;
    // None when the file is missing or cannot be read as settings: no
    // object, a "pades" that is no boolean (missing or null is true), a
    // style that fails to read. Reason, location and address are taken in
    // their text form.
    std::optional<LetzteSignatur> laden() const;
    // The style's keys followed by "grundText", "ortText", "pades" and
    // "zeitstempel" (texts as given). Throws ZustandsFehler when it cannot
    // write.
    void speichern(const SignaturStil& stil, const QString& grund, const QString& ort, bool pades,
                   const QString& zeitstempel) const;

private:
    struct Gelesen {
        std::optional<LetzteSignatur> letzte;
        bool heil = true;
    };
    Gelesen _lesen() const;
    QString _ordner;
};

class SignaturProfilSpeicher {
public:
    explicit SignaturProfilSpeicher(QString ordner = {}) : _ordner(std::move(ordner)) {}

    QString datei() const;
    // The profiles in file order; a missing file gives none. An entry that
    // is no profile, or whose style does not read, is skipped alone.
    QList<SignaturProfil> laden() const;
    // Throws ZustandsFehler when it cannot write.
    void speichern(const QList<SignaturProfil>& liste) const;

private:
    struct Gelesen {
        QList<SignaturProfil> liste;
        // Every entry of the file became a profile.
        bool heil = true;
    };
    Gelesen _lesen() const;
    QString _ordner;
};

// One self-made digital ID as the store lists it.
struct DigitaleIdEintrag {
    QString datei;
    QByteArray daten;
    // The end of the certificate's validity as a local date, year-month-day
    // as the host's certificates give it (2027-03-05), shown in the
    // language's form; empty when it has none.
    QString gueltigBis;
    // The subject's common name, else its organisation, else empty.
    QString name;

    bool operator==(const DigitaleIdEintrag&) const = default;
};

class DigitaleIdSpeicher {
public:
    explicit DigitaleIdSpeicher(QString ordner = {}) : _ordner(std::move(ordner)) {}

    // The folder digitale_ids; not created here.
    QString ordner() const;
    // The plain files ending in .p12 (any case) in code-unit order of their
    // paths, each whose certificate reads without the password. A file that
    // cannot be read or holds no such certificate is skipped alone.
    QList<DigitaleIdEintrag> laden() const;
    // Writes a new file under a safe name made of `name` (ASCII letters and
    // digits, "_", ".", "-" and space kept, everything else "_", "ID" when
    // nothing is left; " (2)", " (3)" … when taken), never replacing a
    // file; its path. Throws ZustandsFehler when it cannot write.
    QString ablegen(const QString& name, const QByteArray& bytes) const;

    // The largest file listed; a PKCS#12 ID is a few kilobytes.
    static constexpr qint64 hoechstGroesse = 16LL * 1024 * 1024;
    static QString _sichererName(const QString& name);

private:
    QString _ordner;
};

}  // namespace velmor
