/*
 * Finds printers and scanners by merging two sources: mDNS announcements and probes of the
 * neighbours in the machine's own IPv4 networks. A source is a function that starts work, reports
 * devices through `element`, ends with `ende` and returns a handle whose destruction cancels it.
 * The steps are chained with `danach`, so they run as callbacks on the event loop and share a
 * state object kept alive by the callbacks themselves. Its `aus` flag is a plain bool without a
 * lock, so a search has to be started, cancelled and destroyed on one thread with a running event
 * loop.
 */
#include "data/drucken/netzgeraete.h"

#include "kern/fehler.h"

#include <QFutureWatcher>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QPromise>
#include <QSet>
#include <algorithm>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTimer>

namespace velmor::netzgeraete {

namespace {

constexpr int hoechstensGleichzeitig = 96;
// Given to each single request, not to a whole probe: ippPfad passes it anew for every path it
// tries.
constexpr int probeZeitMs = 3000;
constexpr int ippPort = 631;
// The limit for one question. An instance needs up to three (SRV, TXT, A), so it can take 6 s
// unless `frist` comes first.
constexpr int aufloesenJeAbfrageMs = 2000;
// A device answering a probe is as hostile as a file: what it sends is
// read up to this size and no further.
constexpr qint64 hoechstensKoerper = 1 << 20;

// Runs `weiter` with the finished future on a later turn of the event loop,
// also when the future was cancelled or failed, and never inside the code
// that finished it (which may be a network reply's own signal).
template <typename T, typename F>
void danach(QFuture<T> f, F weiter) {
    auto* w = new QFutureWatcher<T>();
    QObject::connect(w, &QFutureWatcherBase::finished, w, [w, weiter = std::move(weiter)]() mutable {
        // Deleted later because this runs inside the watcher's own signal, and the next line still
        // reads its future.
        w->deleteLater();
        weiter(w->future());
    });
    // Set after the connect, so the finished signal cannot be missed when the future is already
    // done.
    w->setFuture(f);
}

template <typename T>
T ergebnis(const QFuture<T>& f) {
    // A future that failed counts as cancelled too, so this test also keeps result() from throwing
    // the stored exception again. The caller sees an empty optional, false or an empty list
    // instead.
    if (f.isCanceled() || f.resultCount() == 0)
        return T{};
    return f.result();
}

template <typename T>
void liefern(const std::shared_ptr<QPromise<T>>& p, T wert) {
    // The caller must have called start() on the promise. The result goes in before finish(),
    // since a finished promise takes no more results.
    p->addResult(std::move(wert));
    p->finish();
}

// The handle of a source: cancelling runs `beimAbbruch` once. The work of
// the source keeps its own state alive until its callbacks have run, and
// those see the flag that `beimAbbruch` raises.
class Griff : public Suche {
public:
    explicit Griff(std::function<void()> beimAbbruch = {}) : _beimAbbruch(std::move(beimAbbruch)) {}
    ~Griff() override { abbrechen(); }
    void abbrechen() override {
        // The member is emptied before the call, so a second abbrechen, one made from inside `f`,
        // or the destructor afterwards finds nothing left to run.
        if (auto f = std::exchange(_beimAbbruch, nullptr))
            f();
    }

private:
    std::function<void()> _beimAbbruch;
};

// What the caller holds: `fertig` once at the end or at `abbrechen`, and
// nothing at all after the object is gone.
template <typename T>
class OeffentlicheSuche : public Suche {
public:
    OeffentlicheSuche(const Quelle<T>& quelle, std::function<void(const T&)> gefunden, std::function<void()> fertig)
        : _z(std::make_shared<Zustand>()) {
        _z->gefunden = std::move(gefunden);
        _z->fertig = std::move(fertig);
        // Weak, because the state owns `innen` and the source's callbacks may live as long as that
        // handle; a strong pointer here could close a circle that is never freed.
        const std::weak_ptr<Zustand> w = _z;
        _z->innen = quelle(
            [w](const T& geraet) {
                // The locked pointer keeps the state, and with it the running callback, alive even
                // if `gefunden` deletes the search.
                if (const auto z = w.lock(); z && !z->aus && z->gefunden)
                    z->gefunden(geraet);
            },
            [w] {
                if (const auto z = w.lock())
                    z->beenden();
            });
    }
    ~OeffentlicheSuche() override {
        // The flag goes up before the sources are dropped, so nothing they still do can reach
        // `gefunden` or `fertig`.
        _z->aus = true;
        _z->innen.reset();
    }
    void abbrechen() override {
        // The sources only raise their flags here; nothing of theirs runs
        // before `fertig`.
        const auto z = _z;
        // Works on the local copy of the pointer: `fertig` may destroy this object, and the state
        // has to survive until beenden has returned.
        z->innen.reset();
        z->beenden();
    }

private:
    struct Zustand {
        std::function<void(const T&)> gefunden;
        std::function<void()> fertig;
        std::unique_ptr<Suche> innen;
        bool aus = false;
        void beenden() {
            // The natural end and abbrechen both come here; whichever is first calls `fertig`, the
            // other returns.
            if (std::exchange(aus, true))
                return;
            if (fertig)
                fertig();
        }
    };
    std::shared_ptr<Zustand> _z;
};

// Shared by all probes of one _parallel run. `naechste` is the index of the next address to start,
// `laufend` the number of probes not yet finished, and `aus` is raised by cancelling as well as by
// the normal end.
template <typename T>
struct ParallelZustand {
    QStringList adressen;
    Probe<T> probe;
    std::function<void(const T&)> element;
    std::function<void()> ende;
    qsizetype naechste = 0;
    int laufend = 0;
    bool aus = false;
};

// Fills the free slots, and each finished probe calls it again. With 253 addresses 96 start at
// once and the other 157 follow one by one as slots come free. The callback runs on a later turn
// of the event loop, so this neither recurses deeply nor changes the counters inside the loop.
template <typename T>
void parallelWeiter(const std::shared_ptr<ParallelZustand<T>>& z) {
    while (!z->aus && z->laufend < hoechstensGleichzeitig && z->naechste < z->adressen.size()) {
        const QString host = z->adressen[z->naechste++];
        ++z->laufend;
        danach(_geschuetzt<T>([&] { return z->probe(host); }), [z](const QFuture<std::optional<T>>& f) {
            --z->laufend;
            if (z->aus)
                return;
            if (const std::optional<T> geraet = ergebnis(f)) {
                z->element(*geraet);
                // `element` may have cancelled the search, in which case no further probe may
                // start and `ende` must not run.
                if (z->aus)
                    return;
            }
            // While probes still run the call may find no address left and do nothing; the last
            // probe to finish then takes the other branch and ends the run.
            if (z->naechste < z->adressen.size() || z->laufend > 0) {
                parallelWeiter(z);
            } else {
                z->aus = true;
                z->ende();
            }
        });
    }
}

// A source in two stages: first the own addresses arrive, then a _parallel run over their
// neighbours becomes `innen`. Cancelling works in both: before the second stage the flag stops it
// from starting, afterwards resetting `innen` stops the probes.
template <typename T>
Quelle<T> subnetz(AdressenQuelle adressen, Probe<T> probe) {
    return [adressen = std::move(adressen), probe = std::move(probe)](std::function<void(const T&)> element,
                                                                      std::function<void()> ende) {
        struct Zustand {
            bool aus = false;
            std::unique_ptr<Suche> innen;
        };
        auto z = std::make_shared<Zustand>();
        danach(_geschuetzt<QStringList>([&] {
                   // The list is wrapped in an optional just to fit _geschuetzt. If the addresses
                   // cannot be had, the list is empty and the run ends at once without a device.
                   return adressen().then([](const QStringList& l) { return std::optional<QStringList>(l); });
               }),
               [z, probe, element, ende](const QFuture<std::optional<QStringList>>& f) {
                   if (z->aus)
                       return;
                   z->innen = _parallel<T>(nachbarAdressen(ergebnis(f).value_or(QStringList())), probe)(element, ende);
               });
        return std::make_unique<Griff>([z] {
            z->aus = true;
            z->innen.reset();
        });
    };
}

template <typename T>
std::unique_ptr<Suche> imNetzSuchen(Quelle<T> mdnsQuelle, Probe<T> probe, AdressenQuelle adressen,
                                    std::function<void(const T&)> gefunden, std::function<void()> fertig) {
    if (!adressen)
        adressen = eigeneAdressen;
    // Both sources run side by side, and whichever reports a device first decides the entry the
    // caller sees. That is why dasselbeGeraet has to handle both orders of arrival.
    const Quelle<T> beide = _zusammen<T>({std::move(mdnsQuelle), subnetz<T>(std::move(adressen), std::move(probe))},
                                         [](const T& neu, const T& gesehen) { return dasselbeGeraet(neu, gesehen); });
    return std::make_unique<OeffentlicheSuche<T>>(beide, std::move(gefunden), std::move(fertig));
}

// GET with a bounded body and time; nothing on any failure, a refused
// certificate of a host outside the local network included.
QFuture<std::optional<netz::Antwort>> holen(QNetworkAccessManager& netz_, const QUrl& url, int zeitMs) {
    netz::Grenzen grenzen;
    grenzen.zeitMs = zeitMs;
    grenzen.hoechstens = hoechstensKoerper;
    grenzen.zertifikatNachsehen = &escl::istLokaleAdresse;
    return netz::holen(netz_, QNetworkRequest(url), grenzen)
        .then([](const netz::Antwort& a) { return std::optional(a); })
        .onFailed([] { return std::optional<netz::Antwort>(); });
}

// Tries the paths in order, one call per path, and stops at the first that answers: for a printer
// that answers at /ipp, i = 0 gives nothing, i = 1 delivers and "/" is not asked. Both ways out
// close the client before the promise is fulfilled.
void ippPfad(const std::shared_ptr<QPromise<std::optional<NetzDrucker>>>& p, const std::shared_ptr<IppKlient>& klient,
             const QString& host, int port, int i) {
    static const QStringList pfade{QStringLiteral("/ipp/print"), QStringLiteral("/ipp"), QStringLiteral("/")};
    if (i == pfade.size()) {
        klient->schliessen();
        liefern(p, std::optional<NetzDrucker>());
        return;
    }
    QUrl uri;
    uri.setScheme(QStringLiteral("ipp"));
    uri.setHost(host);
    uri.setPort(port);
    uri.setPath(pfade[i]);
    const NetzDrucker roh{host, uri, std::nullopt, {}, std::nullopt};
    danach(_geschuetzt<NetzDrucker>([&] {
               return klient->eigenschaften(roh, probeZeitMs).then([](const NetzDrucker& d) {
                   return std::optional<NetzDrucker>(d);
               });
           }),
           [p, klient, host, port, i](const QFuture<std::optional<NetzDrucker>>& f) {
               if (const std::optional<NetzDrucker> d = ergebnis(f)) {
                   klient->schliessen();
                   liefern(p, d);
                   return;
               }
               ippPfad(p, klient, host, port, i + 1);
           });
}

// Tries plain HTTP first, then HTTPS. A closed port moves straight on to the next entry, so an
// HTTP request is made only where something accepts connections. The captured `netz` keeps the
// access manager alive until the chain has ended.
void esclPort(const std::shared_ptr<QPromise<std::optional<NetzScanner>>>& p,
              const std::shared_ptr<QNetworkAccessManager>& netz, const QString& host, int i) {
    static const QList<std::pair<QString, int>> ports{{QStringLiteral("http"), 80}, {QStringLiteral("https"), 443}};
    if (i == ports.size()) {
        liefern(p, std::optional<NetzScanner>());
        return;
    }
    const auto [schema, port] = ports[i];
    danach(portOffen(host, port), [=](const QFuture<bool>& offen) {
        if (!ergebnis(offen))
            return esclPort(p, netz, host, i + 1);
        QUrl basis;
        basis.setScheme(schema);
        basis.setHost(host);
        basis.setPort(port);
        // The closing slash matters: "ScannerCapabilities" resolves against it to
        // /eSCL/ScannerCapabilities, while against /eSCL it would replace that segment.
        basis.setPath(QStringLiteral("/eSCL/"));
        danach(_faehigkeitenPruefen(*netz, basis), [=](const QFuture<std::optional<NetzScanner>>& f) {
            if (const std::optional<NetzScanner> s = ergebnis(f))
                return liefern(p, s);
            esclPort(p, netz, host, i + 1);
        });
    });
}

// The position of one mDNS run: `typ` indexes the service types, `naechste` the instances found
// for the current type, and `frist` is a point on the querier's clock, not a duration.
// `ohneAdresse` lasts over all types, so a host that gave no address under the first is not asked
// again under the second.
struct BonjourZustand {
    std::shared_ptr<mdns::Abfrager> abfrager;
    QStringList typen;
    int dauerMs = 0;
    Grenzen grenzen;
    std::function<void(const Dienst&)> element;
    std::function<void()> ende;
    qsizetype typ = 0;
    QStringList instanzen;
    qsizetype naechste = 0;
    qint64 frist = 0;
    std::shared_ptr<QSet<QString>> ohneAdresse = std::make_shared<QSet<QString>>();
    bool aus = false;
};

// SRV, TXT and A of one instance, each waiting at most 2 s and none past
// `frist`. A host whose address did not come is not asked again: its other
// services would each wait the full time for nothing.
QFuture<std::optional<Dienst>> dienstAufloesen(const std::shared_ptr<mdns::Abfrager>& k, const QString& typ,
                                               const QString& instanz, qint64 frist,
                                               const std::shared_ptr<QSet<QString>>& ohneAdresse) {
    auto p = std::make_shared<QPromise<std::optional<Dienst>>>();
    p->start();
    // With 500 ms left to `frist` the next question waits 500 ms, with 10 s left it waits 2000,
    // and past the limit 0 rather than a negative time.
    const auto rest = [k, frist] { return int(std::clamp<qint64>(frist - k->uhrMs(), 0, aufloesenJeAbfrageMs)); };
    using Antwort = QFuture<std::optional<mdns::Eintrag>>;
    danach(k->erstes(mdns::SRV, instanz, rest()), [=](const Antwort& srvF) {
        const std::optional<mdns::Eintrag> srv = ergebnis(srvF);
        // Without SRV there is neither host nor port, so the instance is dropped. TXT and A may be
        // missing: the map is then empty, or the SRV target name serves as the host.
        if (!srv)
            return liefern(p, std::optional<Dienst>());
        danach(k->erstes(mdns::TXT, instanz, rest()), [=](const Antwort& txtF) {
            const std::optional<mdns::Eintrag> txt = ergebnis(txtF);
            const bool fragen = !ohneAdresse->contains(srv->ziel.toLower());
            // A host already known to give no address gets a finished empty answer, so the same
            // callback handles both cases. The set holds lower-case names because host names do
            // not differ by case.
            danach(fragen ? k->erstes(mdns::A, srv->ziel, rest()) : QtFuture::makeReadyFuture(std::optional<mdns::Eintrag>()),
                   [=](const Antwort& aF) {
                const std::optional<mdns::Eintrag> a = ergebnis(aF);
                if (!a)
                    ohneAdresse->insert(srv->ziel.toLower());
                liefern(p, std::optional<Dienst>(Dienst{typ, a ? a->adresse.toString() : srv->ziel,
                                                        mdns::ersterTeil(instanz), srv->port,
                                                        txt ? _txtKarte(txt->texte) : QHash<QString, QString>()}));
            });
        });
    });
    return p->future();
}

// Declared ahead because the two functions call each other: a type hands over to its instances,
// and the last instance to the next type.
void bonjourTyp(const std::shared_ptr<BonjourZustand>& z);

void bonjourInstanz(const std::shared_ptr<BonjourZustand>& z) {
    if (z->aus)
        return;
    // Instances are resolved one after the other. Once `frist` has passed, the remaining ones of
    // this type are skipped and the next type begins.
    if (z->naechste == z->instanzen.size() || z->abfrager->uhrMs() >= z->frist) {
        ++z->typ;
        return bonjourTyp(z);
    }
    danach(dienstAufloesen(z->abfrager, z->typen[z->typ], z->instanzen[z->naechste++], z->frist,
                           z->ohneAdresse),
           [z](const QFuture<std::optional<Dienst>>& f) {
               // The search may have been cancelled while the questions were open; stoppen ends
               // them with what they have, and this callback still runs.
               if (z->aus)
                   return;
               if (const std::optional<Dienst> d = ergebnis(f))
                   z->element(*d);
               bonjourInstanz(z);
           });
}

void bonjourTyp(const std::shared_ptr<BonjourZustand>& z) {
    if (z->aus)
        return;
    if (z->typ == z->typen.size()) {
        // Raised before the querier stops and before `ende`, so the run counts as over for
        // whatever those calls set off.
        z->aus = true;
        z->abfrager->stoppen();
        z->ende();
        return;
    }
    // Listens for the full `dauerMs` before resolving starts, so no device of a type is reported
    // earlier than that.
    danach(z->abfrager->alle(mdns::PTR, z->typen[z->typ], z->dauerMs), [z](const QFuture<QList<mdns::Eintrag>>& f) {
        if (z->aus)
            return;
        z->instanzen.clear();
        for (const mdns::Eintrag& e : ergebnis(f)) {
            // The network decides how many answers come, so the list is cut at a fixed length,
            // which also bounds the questions that follow.
            if (z->instanzen.size() >= z->grenzen.instanzenJeTyp)
                break;
            if (!z->instanzen.contains(e.ziel, Qt::CaseInsensitive))
                z->instanzen.append(e.ziel);
        }
        z->naechste = 0;
        // Set after listening, so each type gets the whole `aufloesenMs` for resolving, whatever
        // the type before it used up.
        z->frist = z->abfrager->uhrMs() + z->grenzen.aufloesenMs;
        bonjourInstanz(z);
    });
}

AbfragerFabrik echteAbfrager(AbfragerFabrik fabrik) {
    if (fabrik)
        return fabrik;
    return [] { return std::make_shared<mdns::MdnsKlient>(); };
}

}  // namespace

namespace {

// The port a device's address means: the one it names, else its scheme's.
int wirksamerPort(const QUrl& uri) {
    const QString schema = uri.scheme();
    // An address without a port thus equals one that names the default: http without a port
    // matches http with 80, and ipp and ipps both fall back to 631.
    return uri.port(schema == u"https" ? 443 : schema == u"http" ? 80 : 631);
}

// The order of the arguments counts. A new device without a service name, as a probe gives it, is
// taken for any device already seen on its host. An announced one arriving after such a device is
// the same only at the same port and path, so a second service on that host still appears. Two
// announced ones also match by name alone, which joins the ipp and ipps entries of one printer.
template <typename T>
bool gleichesGeraet(const T& neu, const T& gesehen) {
    if (neu.uri.host().compare(gesehen.uri.host(), Qt::CaseInsensitive) != 0)
        return false;
    if (neu.dienst.isEmpty())
        return true;
    const bool gleicherOrt = wirksamerPort(neu.uri) == wirksamerPort(gesehen.uri) &&
                             neu.uri.path() == gesehen.uri.path();
    if (gesehen.dienst.isEmpty())
        return gleicherOrt;
    return gleicherOrt || neu.dienst.compare(gesehen.dienst, Qt::CaseInsensitive) == 0;
}

}  // namespace

bool dasselbeGeraet(const NetzDrucker& neu, const NetzDrucker& gesehen) { return gleichesGeraet(neu, gesehen); }
bool dasselbeGeraet(const NetzScanner& neu, const NetzScanner& gesehen) { return gleichesGeraet(neu, gesehen); }

template <typename T>
Quelle<T> _zusammen(QList<Quelle<T>> quellen, Gleich<T> gleich) {
    return [quellen = std::move(quellen), gleich = std::move(gleich)](std::function<void(const T&)> element,
                                                                      std::function<void()> ende) {
        struct Zustand {
            // Every device met, dropped ones too: the secure twin of an
            // announcement dropped for the probe's device goes as well.
            // A search meets a few hundred devices at most.
            QList<T> gesehen;
            qsizetype offen = 0;
            bool aus = false;
            std::vector<std::unique_ptr<Suche>> laeufe;
        };
        auto z = std::make_shared<Zustand>();
        // Set to the full number before any source starts, because a source may end while it is
        // being started, as _bonjour does when its querier cannot open. Counting up in the loop
        // would let the first such end finish the whole search.
        z->offen = quellen.size();
        auto griff = std::make_unique<Griff>([z] {
            z->aus = true;
            // Moved to a local, so the member is already empty when the handles go at the end of
            // this block; each cancels its source as it is destroyed.
            const auto laeufe = std::move(z->laeufe);
        });
        if (quellen.isEmpty()) {
            ende();
            return std::unique_ptr<Suche>(std::move(griff));
        }
        // The state belongs to the returned handle. The callbacks hold it weakly, since it owns
        // the runs that hold them, and do nothing once the handle is gone.
        const std::weak_ptr<Zustand> w = z;
        for (const Quelle<T>& q : quellen)
            z->laeufe.push_back(q(
                [w, element, gleich](const T& geraet) {
                    const auto z = w.lock();
                    if (!z || z->aus)
                        return;
                    const bool neu = std::none_of(z->gesehen.cbegin(), z->gesehen.cend(),
                                                  [&](const T& g) { return gleich(geraet, g); });
                    z->gesehen.append(geraet);
                    if (neu)
                        element(geraet);
                },
                [w, ende] {
                    const auto z = w.lock();
                    // Counts down one source per call; just the last one to end passes on to
                    // `ende`.
                    if (!z || z->aus || --z->offen > 0)
                        return;
                    z->aus = true;
                    ende();
                }));
        return std::unique_ptr<Suche>(std::move(griff));
    };
}

template <typename T>
Quelle<T> _parallel(QStringList adressen, Probe<T> probe) {
    return [adressen = std::move(adressen), probe = std::move(probe)](std::function<void(const T&)> element,
                                                                      std::function<void()> ende) {
        auto z = std::make_shared<ParallelZustand<T>>();
        z->adressen = adressen;
        z->probe = probe;
        z->element = std::move(element);
        z->ende = std::move(ende);
        auto griff = std::make_unique<Griff>([z] { z->aus = true; });
        // In parallelWeiter `ende` is called from a finished probe, so an empty list would never
        // end there. It is ended here, before the handle has been returned.
        if (adressen.isEmpty()) {
            z->aus = true;
            z->ende();
        } else {
            parallelWeiter(z);
        }
        return std::unique_ptr<Suche>(std::move(griff));
    };
}

// Turns every outcome of a call into a future that finishes with an optional: an exception thrown
// before a future exists, a failed or cancelled future, and a plain result. One bad host therefore
// costs its own entry and not the run. `aufruf` is called at once, so it may capture by reference.
template <typename T>
QFuture<std::optional<T>> _geschuetzt(const std::function<QFuture<std::optional<T>>()>& aufruf) {
    auto p = std::make_shared<QPromise<std::optional<T>>>();
    p->start();
    QFuture<std::optional<T>> f;
    try {
        f = aufruf();
    } catch (...) {
        liefern(p, std::optional<T>());
        return p->future();
    }
    danach(f, [p](const QFuture<std::optional<T>>& fertig) { liefern(p, ergebnis(fertig)); });
    return p->future();
}

// The list is ready at once and is wrapped in a future to fit AdressenQuelle. IPv6 is left out
// because nachbarAdressen counts through IPv4 networks.
QFuture<QStringList> eigeneAdressen() {
    QStringList aus;
    for (const QNetworkInterface& s : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry& e : s.addressEntries()) {
            const QHostAddress ip = e.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback() || ip.isLinkLocal())
                continue;
            const QString text = ip.toString();
            if (escl::istLokaleAdresse(text) && !aus.contains(text))
                aus.append(text);
        }
    return QtFuture::makeReadyFuture(aus);
}

// Takes the 256-address block around each own address, whatever the real netmask says. An own
// address ending in .20 gives .1 to .254 without .20, which makes 253; .0 and .255 are left out as
// network and broadcast address. Text that is no IPv4 address is skipped.
QStringList nachbarAdressen(const QStringList& eigene) {
    QSet<quint32> auslassen;
    QList<quint32> netze;
    for (const QString& t : eigene) {
        QHostAddress a;
        if (!a.setAddress(t.trimmed()) || a.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        auslassen.insert(a.toIPv4Address());
        // Only the local ranges: a public address must never make us scan
        // somebody else's network.
        if (!a.isLoopback() && !a.isLinkLocal() && escl::istLokaleAdresse(a.toString()))
            netze.append(a.toIPv4Address() & 0xFFFFFF00u);
    }
    QStringList aus;
    // Runs after all own addresses are in `auslassen`, so none of them is probed. Each address
    // given out goes in as well, so two own addresses in one block do not list it twice.
    for (const quint32 netz : netze)
        for (quint32 i = 1; i <= 254; ++i)
            if (!auslassen.contains(netz | i)) {
                auslassen.insert(netz | i);
                aus.append(QHostAddress(netz | i).toString());
            }
    return aus;
}

// Tries one TCP connection and reports whether it came about. Connected, error and timeout all
// lead to `ende`, and the first one decides.
QFuture<bool> portOffen(const QString& host, int port, int zeitMs) {
    auto p = std::make_shared<QPromise<bool>>();
    p->start();
    auto* socket = new QTcpSocket();
    const auto ende = [p, socket](bool offen) {
        // A later signal finds the promise finished and leaves the socket alone, which is already
        // on its way to deletion.
        if (p->future().isFinished())
            return;
        liefern(p, offen);
        // Disconnected before abort(), so that closing sends no signals back here. deleteLater is
        // needed because this may run inside one of the socket's own signals; the timer is its
        // child and goes with it.
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
    };
    auto* uhr = new QTimer(socket);
    uhr->setSingleShot(true);
    QObject::connect(uhr, &QTimer::timeout, socket, [ende] { ende(false); });
    QObject::connect(socket, &QTcpSocket::connected, socket, [ende] { ende(true); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [ende] { ende(false); });
    uhr->start(zeitMs);
    socket->connectToHost(host, quint16(port));
    return p->future();
}

// The port is tested first, so an address where nothing listens costs one connection attempt and
// not a request for each of the three paths.
QFuture<std::optional<NetzDrucker>> ippPruefen(const QString& host) {
    auto p = std::make_shared<QPromise<std::optional<NetzDrucker>>>();
    p->start();
    danach(portOffen(host, ippPort), [p, host](const QFuture<bool>& offen) {
        if (!ergebnis(offen))
            return liefern(p, std::optional<NetzDrucker>());
        danach(_ippPfadePruefen(host, ippPort), [p](const QFuture<std::optional<NetzDrucker>>& f) {
            liefern(p, ergebnis(f));
        });
    });
    return p->future();
}

QFuture<std::optional<NetzDrucker>> _ippPfadePruefen(const QString& host, int port) {
    auto p = std::make_shared<QPromise<std::optional<NetzDrucker>>>();
    p->start();
    ippPfad(p, std::make_shared<IppKlient>(), host, port, 0);
    return p->future();
}

QFuture<std::optional<NetzScanner>> esclPruefen(const QString& host) {
    auto p = std::make_shared<QPromise<std::optional<NetzScanner>>>();
    p->start();
    esclPort(p, std::make_shared<QNetworkAccessManager>(), host, 0);
    return p->future();
}

QFuture<std::optional<NetzScanner>> _faehigkeitenPruefen(QNetworkAccessManager& netz, const QUrl& basis) {
    return holen(netz, basis.resolved(QUrl(QStringLiteral("ScannerCapabilities"))), probeZeitMs)
        .then([basis](const std::optional<netz::Antwort>& a) -> std::optional<NetzScanner> {
            const QString text = a && a->status == 200 ? escl::koerperText(*a) : QString();
            // A cheap test before parsing: web servers on port 80 often answer unknown paths with
            // a page of their own, and a status other than 200 has left the text empty.
            if (!text.contains(QStringLiteral("ScannerCapabilities")))
                return std::nullopt;
            try {
                return NetzScanner{ScannerFaehigkeiten::ausXml(text).name, basis};
            } catch (const FormatFehler&) {
                return std::nullopt;  // not a capabilities document after all
            }
        });
}

// Splits at the first equals sign, so "ty=Modell A=4" gives the key "ty" with the value "Modell
// A=4". Keys are lowered because lookups use lower case; a repeated key keeps its last value, and
// strings without an equals sign are dropped. A line break inside a string starts a new entry.
QHash<QString, QString> _txtKarte(const QStringList& texte) {
    QHash<QString, QString> karte;
    for (const QString& zeile : texte.join(u'\n').split(u'\n')) {
        const qsizetype i = zeile.indexOf(u'=');
        if (i >= 0)
            karte.insert(zeile.left(i).toLower(), zeile.mid(i + 1));
    }
    return karte;
}

// The state and the querier are made on each start, so one source can be started several times
// without the runs touching each other.
Quelle<Dienst> _bonjour(QStringList typen, int dauerMs, AbfragerFabrik fabrik, Grenzen grenzen) {
    return [=](std::function<void(const Dienst&)> element, std::function<void()> ende) {
        auto z = std::make_shared<BonjourZustand>();
        z->abfrager = echteAbfrager(fabrik)();
        z->typen = typen;
        z->dauerMs = dauerMs;
        z->grenzen = grenzen;
        z->element = std::move(element);
        z->ende = std::move(ende);
        // Without a working querier the source ends at once with no devices. The handle is still
        // returned, and the probes beside it go on.
        if (!z->abfrager->starten()) {
            z->aus = true;
            z->ende();
        } else {
            bonjourTyp(z);
        }
        return std::unique_ptr<Suche>(std::make_unique<Griff>([z] {
            // The flag comes first: stoppen finishes the open questions, and their callbacks must
            // find the run already cancelled.
            z->aus = true;
            z->abfrager->stoppen();
        }));
    };
}

// Builds the address from the announcement alone, without asking the printer. An `rp` of
// "ipp/print" becomes the path /ipp/print, which is also the default when the key is missing.
NetzDrucker _druckerAusDienst(const Dienst& d) {
    QString pfad = d.txt.value(QStringLiteral("rp"), QStringLiteral("ipp/print"));
    if (!pfad.startsWith(u'/'))
        pfad.prepend(u'/');
    QUrl uri;
    uri.setScheme(d.typ.startsWith(QStringLiteral("_ipps.")) ? QStringLiteral("ipps") : QStringLiteral("ipp"));
    uri.setHost(d.host);
    uri.setPort(d.port);
    uri.setPath(pfad);
    std::optional<QString> modell;
    if (const QString ty = d.txt.value(QStringLiteral("ty")); !ty.isEmpty())
        modell = ty;
    QStringList formate;
    // "application/pdf, image/JPEG" gives two lower-case entries. A missing key gives an empty
    // list, which senden treats like a printer that takes PDF.
    for (const QString& f : d.txt.value(QStringLiteral("pdl")).split(u','))
        if (!f.trimmed().isEmpty())
            formate.append(f.trimmed().toLower());
    // Stays unset when the key is missing or holds something other than T or F, so unknown is kept
    // apart from "no colour".
    std::optional<bool> farbe;
    const QString color = d.txt.value(QStringLiteral("color")).toUpper();
    if (color == QStringLiteral("T"))
        farbe = true;
    else if (color == QStringLiteral("F"))
        farbe = false;
    // The service name goes in besides the display name, because gleichesGeraet compares it, and
    // it can differ from the model.
    return NetzDrucker{modell.value_or(d.name), uri, modell, formate, farbe, d.name};
}

NetzScanner _scannerAusDienst(const Dienst& d) {
    QString rs = d.txt.value(QStringLiteral("rs"), QStringLiteral("eSCL"));
    if (rs.startsWith(u'/'))
        rs.remove(0, 1);
    QUrl uri;
    uri.setScheme(d.typ.startsWith(QStringLiteral("_uscans.")) ? QStringLiteral("https") : QStringLiteral("http"));
    uri.setHost(d.host);
    uri.setPort(d.port);
    // "eSCL" and "/eSCL" both become /eSCL/, and an empty `rs` becomes the root. The closing slash
    // lets further names be resolved below the path.
    uri.setPath(rs.isEmpty() ? QStringLiteral("/") : u'/' + rs + u'/');
    const QString ty = d.txt.value(QStringLiteral("ty"));
    return NetzScanner{ty.isEmpty() ? d.name : ty, uri, d.name};
}

Quelle<NetzDrucker> druckerPerBonjour(int dauerMs, AbfragerFabrik fabrik) {
    const Quelle<Dienst> dienste =
        _bonjour({QStringLiteral("_ipp._tcp.local"), QStringLiteral("_ipps._tcp.local")}, dauerMs, std::move(fabrik));
    return [dienste](std::function<void(const NetzDrucker&)> element, std::function<void()> ende) {
        return dienste([element](const Dienst& d) { element(_druckerAusDienst(d)); }, std::move(ende));
    };
}

std::unique_ptr<Suche> druckerImNetzSuchen(std::function<void(const NetzDrucker&)> gefunden,
                                           std::function<void()> fertig, AdressenQuelle adressen) {
    return imNetzSuchen<NetzDrucker>(druckerPerBonjour(), ippPruefen, std::move(adressen), std::move(gefunden),
                                     std::move(fertig));
}

std::unique_ptr<Suche> scannerImNetzSuchen(std::function<void(const NetzScanner&)> gefunden,
                                           std::function<void()> fertig, AdressenQuelle adressen) {
    return imNetzSuchen<NetzScanner>(escl::scannerSuchen(), esclPruefen, std::move(adressen), std::move(gefunden),
                                     std::move(fertig));
}

// The templates are defined in this file, so other files can link only to the types instantiated
// here. A new kind of device needs its own lines.
template Quelle<NetzDrucker> _zusammen(QList<Quelle<NetzDrucker>>, Gleich<NetzDrucker>);
template Quelle<NetzScanner> _zusammen(QList<Quelle<NetzScanner>>, Gleich<NetzScanner>);
template Quelle<NetzDrucker> _parallel(QStringList, Probe<NetzDrucker>);
template Quelle<NetzScanner> _parallel(QStringList, Probe<NetzScanner>);
template QFuture<std::optional<NetzDrucker>> _geschuetzt(const std::function<QFuture<std::optional<NetzDrucker>>()>&);
template QFuture<std::optional<NetzScanner>> _geschuetzt(const std::function<QFuture<std::optional<NetzScanner>>()>&);

}  // namespace velmor::netzgeraete

namespace velmor::escl {

netzgeraete::Quelle<NetzScanner> scannerSuchen(int dauerMs, netzgeraete::AbfragerFabrik fabrik) {
    const netzgeraete::Quelle<netzgeraete::Dienst> dienste = netzgeraete::_bonjour(
        {QStringLiteral("_uscan._tcp.local"), QStringLiteral("_uscans._tcp.local")}, dauerMs, std::move(fabrik));
    // `gesehen` is made anew on each start, so a second search reports the same scanners again.
    return [dienste](std::function<void(const NetzScanner&)> element, std::function<void()> ende) {
        // The same scanner under both types comes once, as first heard;
        // two scanners of one host both come.
        auto gesehen = std::make_shared<QList<NetzScanner>>();
        return dienste(
            [element, gesehen](const netzgeraete::Dienst& d) {
                const NetzScanner s = netzgeraete::_scannerAusDienst(d);
                const bool neu = std::none_of(gesehen->cbegin(), gesehen->cend(), [&](const NetzScanner& g) {
                    return netzgeraete::dasselbeGeraet(s, g);
                });
                // Dropped scanners are noted as well, so a later announcement is also compared
                // with the second address of one already reported.
                gesehen->append(s);
                if (neu)
                    element(s);
            },
            std::move(ende));
    };
}

}  // namespace velmor::escl
