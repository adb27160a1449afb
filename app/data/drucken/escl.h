#pragma once
// Scanning from network scanners over their HTTP and XML protocol: the
// scanner value, what a scanner can do, the client that runs one job at a
// time, and the one test of which hosts count as local, shared with the
// printer client: self-made TLS certificates are taken from those hosts
// only.

#include "kern/scan_bild.h"

#include <QFuture>
#include "kern/netz.h"

#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace velmor {

// A scanner on the network; equal by its address alone. `uri` is the
// absolute http(s) base of its eSCL service, its path ending in "/".
struct NetzScanner {
    QString name;
    QUrl uri;
    // The service name it was announced under; empty for one typed or
    // found by the probe of the subnet.
    QString dienst;

    friend bool operator==(const NetzScanner& a, const NetzScanner& b) { return a.uri == b.uri; }

    // From an address the user typed: "192.168.1.20" becomes
    // http://192.168.1.20/eSCL/, a path of its own keeps it with a "/" at
    // the end; the host is the name. FormatFehler for text that is no
    // address.
    static NetzScanner ausAdresse(const QString& adresse);
};
inline size_t qHash(const NetzScanner& s, size_t seed = 0) { return qHash(s.uri, seed); }

enum class ScanQuelle { glas, einzug };
enum class ScanFarbe { farbe, grau, schwarzweiss };

// The colour mode a scanner is asked for: "RGB24", "Grayscale8",
// "BlackAndWhite1".
QString esclModus(ScanFarbe farbe);

// What a scanner's capabilities say, reduced to what scanning uses. Sizes
// in 1/300 inch.
struct ScannerFaehigkeiten {
    QString name = QStringLiteral("Scanner");
    bool glas = false;
    bool einzug = false;
    QList<int> aufloesungen{300};  // ascending, no repeats
    QStringList farbModi;          // as listed, no repeats
    int maxBreite = 2550;
    int maxHoehe = 3508;
    QString version = QStringLiteral("2.0");

    // Elements are found by their local name anywhere in the document, so
    // whatever prefixes a scanner uses, they read alike. FormatFehler for
    // text that is not well-formed XML.
    static ScannerFaehigkeiten ausXml(const QString& xml);
};

// The pages of one scan job. A job that broke off after pages had arrived
// (no answer in time, the connection lost, a page too large, the job's
// memory used up, cancelled) keeps them: `abbruch` then says why, in the
// user's language.
struct ScanErgebnis {
    QList<ScanBild> seiten;
    std::optional<QString> abbruch;
};

// The limits of a scan client's requests.
struct EsclGrenzen {
    int verbindenMs = 8000;
    int faehigkeitenMs = 10000;
    int auftragMs = 20000;
    int seiteMs = 120000;
    int besetztWartenMs = 1000;  // between two "busy" answers
    int besetztVersuche = 30;
    int hoechstSeiten = 200;
    qint64 faehigkeitenBytes = qint64(1) << 20;
    qint64 seitenBytes = qint64(64) << 20;
    // All pages of one job together: a feeder of large pages ends there as
    // a job whose scanner stopped answering does, keeping what came.
    qint64 auftragBytes = qint64(512) << 20;
};

// A client of the HTTP and XML scanning protocol of network scanners. One
// client serves one screen; a job's requests run one after the other on
// the calling thread's event loop. Every answer is bounded in time and in
// size, since a device on the network is as hostile as a file.
class EsclKlient {
public:
    using Grenzen = EsclGrenzen;

    // A new HTTP client. Its requests go out under the limits of the
    // client that sends them; a certificate that fails validation is
    // taken from local hosts only (escl::istLokaleAdresse).
    static std::unique_ptr<QNetworkAccessManager> standardClient();

    explicit EsclKlient(std::unique_ptr<QNetworkAccessManager> client = standardClient(), Grenzen grenzen = {});
    ~EsclKlient();
    EsclKlient(const EsclKlient&) = delete;
    EsclKlient& operator=(const EsclKlient&) = delete;

    // ScanFehler "Scanner antwortet nicht wie erwartet ({0})" for a status
    // other than 200; ZeitueberschreitungsFehler, VerbindungsFehler,
    // FormatFehler for unreadable XML; ScanFehler "Antwort von {0} zu groß"
    // past the size limit.
    QFuture<ScannerFaehigkeiten> faehigkeiten(const NetzScanner& scanner);
    // One job: the flatbed gives one page, the feeder pages until the
    // scanner says there are no more (at most hoechstSeiten). Fails with
    // ScanFehler in the scanner's terms when no page arrived; `seite` hears
    // the count of pages received so far.
    QFuture<ScanErgebnis> scannen(const NetzScanner& scanner, const ScannerFaehigkeiten& faehigkeiten, int dpi,
                                  ScanFarbe farbe, ScanQuelle quelle, std::function<void(int)> seite = {});
    // The scan settings document: A4 from the top-left corner cut to the
    // scanner's area, JPEG, the colour mode mapped to one the scanner has.
    static QString scanEinstellungen(const ScannerFaehigkeiten& faehigkeiten, int dpi, ScanFarbe farbe,
                                     ScanQuelle quelle);
    // Ends the running job at once with the pages received so far; the
    // scanner is sent nothing more for it.
    void abbrechen();
    // Unusable afterwards; a running job ends as by abbrechen().
    void schliessen();

private:
    struct Auftrag;
    void _naechsteSeite(std::shared_ptr<Auftrag> auftrag);

    std::unique_ptr<QNetworkAccessManager> _netz;
    Grenzen _grenzen;
    std::unique_ptr<QObject> _auftraege;  // context of the running job's steps
    std::weak_ptr<Auftrag> _laufend;
};

}  // namespace velmor

namespace velmor::escl {

// "localhost", names under ".local", loopback and link-local addresses,
// the private IPv4 ranges (10/8, 172.16/12, 192.168/16) and unique local
// IPv6 addresses (fc00::/7); an address in brackets is read without them.
bool istLokaleAdresse(const QString& host);

// The body of an answer as text in the charset its Content-Type names,
// Latin-1 when it names none (or one that is not known).
QString koerperText(const netz::Antwort& a);

}  // namespace velmor::escl
