#pragma once
// The one place the program gets a CMS signature and the user's
// certificates: a certificate of the user's tokens through the host's
// signing channel, or a PKCS#12 file read and signed here (handed to the
// host when our reader does not know its format), then a timestamp from
// the service the user named.

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace velmor {

class KanalBote;
struct CmsErgebnis;

struct SignaturErgebnis {
    QByteArray cms;  // DER of the CMS ContentInfo
    QString name;    // the signer's name
};

// A certificate as the host lists it; the fields are shown, not read.
struct ZertifikatEintrag {
    QString aussteller;
    QString fingerabdruck;  // SHA-1, upper-case hexadecimal
    QString gueltigBis;     // year-month-day
    QString name;
};

// The verdict on a signature found in a file.
struct PruefErgebnis {
    QString aussteller;
    QString fehler;  // empty when valid, else why not
    // The host's check and ours both verify the signature over its bytes.
    bool gueltig = false;
    QString name;
    bool pades = false;
    // The host answered, so that `vertraut` is a verdict.
    bool vertrauenGeprueft = false;
    // A chain to a trusted certificate, for a key that may sign.
    bool vertraut = false;
    // Only the time of a token that verifies and comes from a key made for
    // timestamps alone.
    std::optional<QDateTime> zeitstempel;
    // A document time stamp rather than a signature.
    bool dokumentZeitstempel = false;

    bool operator==(const PruefErgebnis&) const = default;
};

class SignaturDienst {
public:
    static inline const QString kanalName = QStringLiteral("de.zomp.velmor_pdf/signatur");
    // The host's end the calls go to (none: every host call fails).
    static void verbinden(KanalBote* bote);

    // Signs `daten` with the PKCS#12 file when one is given, else with the
    // store certificate of `fingerabdruck`, and adds a timestamp when
    // `zeitstempelAdresse` is not blank. A failed timestamp fails the whole
    // call: "Zeitstempel nicht erhalten: {0}" or "Zeitstempeldienst {0}
    // nicht erreichbar (keine Verbindung?)".
    static QFuture<SignaturErgebnis> signieren(const QByteArray& daten, const std::optional<QString>& fingerabdruck,
                                               const QString& kennwort, bool pades,
                                               const std::optional<QByteArray>& pfx,
                                               const QString& zeitstempelAdresse);
    static QFuture<SignaturErgebnis> _nativ(const QByteArray& daten, bool pades,
                                            const std::optional<QString>& fingerabdruck = std::nullopt,
                                            const QString& kennwort = {},
                                            const std::optional<QByteArray>& pfx = std::nullopt);
    static QFuture<SignaturErgebnis> _mitDatei(const QByteArray& daten, const QByteArray& pfx,
                                               const QString& kennwort, bool pades);
    // The name of a PKCS#12 file's certificate.
    static QFuture<QString> pfxName(const QByteArray& pfx, const QString& kennwort);
    // The issuer's name of a PKCS#12 file's certificate, for the stamp's
    // issuer line; empty when only the host can read the file.
    static QString pfxAussteller(const QByteArray& pfx, const QString& kennwort);
    static QFuture<QList<ZertifikatEintrag>> zertifikate();

    // Checks a detached signature here and then through the host: valid
    // only when both checks verify it; without a host our check alone
    // decides and trust stays unexamined. Fails only when the host answers
    // with an error or with something other than a map.
    static QFuture<PruefErgebnis> pruefen(const QByteArray& daten, const QByteArray& cms);
    // The same with our check already made (`eigen`, over `daten`).
    static QFuture<PruefErgebnis> pruefen(const QByteArray& daten, const QByteArray& cms, const CmsErgebnis& eigen);
    // Our check alone, as the verdict when the host is not asked: trust
    // stays unexamined.
    static PruefErgebnis nurEigenes(const CmsErgebnis& eigen);

    // POSTs a timestamp request with a 30-second limit; the body of a 200
    // answer (at most 1 MiB).
    static QFuture<QByteArray> _zeitstempelSenden(const QString& adresse, const QByteArray& anfrage);
    // Replaceable as a whole; every timestamp goes through it.
    static inline std::function<QFuture<QByteArray>(const QString&, const QByteArray&)> zeitstempelSenden =
        &SignaturDienst::_zeitstempelSenden;
};

}  // namespace velmor
