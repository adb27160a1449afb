#pragma once
// Printing to network printers without a system driver: the Internet
// Printing Protocol 1.1 over HTTP or HTTPS. The byte-level encoder and
// decoder (`ipp`), the printer value `NetzDrucker`, and the client
// `IppKlient` with Get-Printer-Attributes and Print-Job.

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

class QNetworkAccessManager;

namespace velmor {

// A printer on the network; equal by its address alone.
struct NetzDrucker {
    QString name;
    QUrl uri;  // ipp:// or ipps://
    std::optional<QString> modell;
    QStringList formate;  // lower case; empty: the printer named none
    std::optional<bool> farbe;
    // The service name it was announced under in the network; empty for
    // one typed or found by the probe of the subnet. Two printers of one
    // host differ by it.
    QString dienst;

    bool pdf() const { return formate.contains(QStringLiteral("application/pdf")); }
    bool jpeg() const { return formate.contains(QStringLiteral("image/jpeg")); }
    // Where requests are posted: http(s) on the printer's port, 631 when
    // it names none.
    QUrl http() const;
    NetzDrucker mit(std::optional<bool> neueFarbe, QStringList neueFormate, std::optional<QString> neuesModell = {},
                    std::optional<QString> neuerName = {}) const;
    // From an address the user typed: "drucker.local", "10.0.0.5:8631",
    // "https://drucker/ipp"; FormatFehler for an address that does not parse.
    static NetzDrucker ausAdresse(const QString& text);

    friend bool operator==(const NetzDrucker& a, const NetzDrucker& b) { return a.uri == b.uri; }
};
size_t qHash(const NetzDrucker& d, size_t seed = 0);

namespace ipp {

using Wert = std::variant<qint32, bool, std::pair<qint32, qint32>, QString, QByteArray>;

struct Attribut {
    QString name;
    int typ = 0;  // value tag
    QList<Wert> werte;
};

struct Antwort {
    QHash<QString, QList<Wert>> attribute;
    int status = 0;
};

// The encoded request up to and including the end tag; document data go
// right after it.
QByteArray ippAnfrage(int requestId, int operation, const QList<Attribut>& operationsAttribute,
                      const QList<Attribut>& auftragsAttribute = {});
// Decodes an answer; what a truncated body held before the cut is kept.
// FormatFehler "IPP-Antwort zu kurz" below 8 bytes.
Antwort ippAntwortLesen(const QByteArray& koerper);
// The text of a textWithLanguage or nameWithLanguage value.
QString _mitSprache(QByteArrayView wert);

}  // namespace ipp

// One client per job or dialog; requests run on the calling thread's event
// loop and several may be in flight. Answers are capped at 1 MiB.
class IppKlient {
public:
    IppKlient();
    ~IppKlient();
    IppKlient(const IppKlient&) = delete;
    IppKlient& operator=(const IppKlient&) = delete;

    // The printer with the name, model, formats and colour support it
    // reports.
    QFuture<NetzDrucker> eigenschaften(const NetzDrucker& drucker, int zeitMs = 8000);
    // Completes when the printer has accepted the job. Fails with
    // DruckFehler in the printer's terms ("Drucker ist gerade beschäftigt",
    // …), ZeitueberschreitungsFehler or VerbindungsFehler.
    QFuture<void> drucken(const NetzDrucker& drucker, const QByteArray& dokument, const QString& format, bool grau,
                          int kopien, const QString& name);
    void schliessen();

    QFuture<ipp::Antwort> _senden(const NetzDrucker& drucker, const QByteArray& nachricht, int zeitMs);
    static QList<ipp::Attribut> _kopf(const NetzDrucker& drucker);
    static QString _kuerzen(const QString& name);
    int _naechsteId() { return _zaehler++; }

private:
    std::unique_ptr<QNetworkAccessManager> _netz;
    int _zaehler = 1;
};

}  // namespace velmor
