// Discovery without a network: the multicast DNS packet reader against
// hostile packets, browsing against a scripted querier (its limits, what
// TXT keys make of a device), the subnet probe's bounds and cancelling,
// and the merge. The search on a private network with a real responder
// runs in tests/skripte/netzgeraete_test.sh (NetzgeraeteEcht.*).
#include "data/drucken/netzgeraete.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/http_antwortgeber.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QNetworkAccessManager>
#include <QPromise>
#include <QRandomGenerator>
#include <QSet>
#include <gtest/gtest.h>

using namespace velmor;
using namespace velmor::netzgeraete;

namespace {

// Packet building by hand, so that every length and pointer can be bent.
struct Bau {
    QByteArray b;
    // High byte first, the order DNS packets use: 631 becomes 0x02 0x77.
    void n16(quint16 v) { b.append(char(v >> 8)).append(char(v & 0xFF)); }
    void n32(quint32 v) { n16(quint16(v >> 16)), n16(quint16(v)); }
    // A length byte goes before each label and a zero byte ends the name, so "_ipp", "_tcp",
    // "local" take 5 + 5 + 6 + 1 = 17 bytes. No length is checked here, because some tests need
    // names that a reader has to refuse.
    void name(const QList<QByteArray>& teile) {
        for (const QByteArray& t : teile)
            b.append(char(t.size())).append(t);
        b.append('\0');
    }
    // The top two bits mark a pointer and the other 14 hold an offset from the start of the
    // packet, so a target must stay below 0x4000. Target 12 gives the bytes C0 0C.
    void zeiger(int ziel) { n16(quint16(0xC000 | ziel)); }
    // Type, class, ttl and the data with their length.
    void rest(quint16 typ, const QByteArray& daten, quint32 ttl = 120) {
        // The length written is that of the data passed in. A test that wants the two to disagree
        // has to cut or extend the packet afterwards.
        n16(typ), n16(1), n32(ttl), n16(quint16(daten.size()));
        b.append(daten);
    }
};

// Six 16-bit fields make 12 bytes, so the first name behind the header starts at offset 12, and
// the fixed pointer targets in the tests count from there. The counts are written as given and
// need not match the records that follow.
QByteArray kopf(int fragen, int antworten, int zusatz = 0) {
    Bau k;
    k.n16(0), k.n16(0x8400), k.n16(fragen), k.n16(antworten), k.n16(0), k.n16(zusatz);
    return k.b;
}

// An answer as a responder sends it: PTR with SRV, TXT and A alongside,
// the later names compressed against the first.
QByteArray gutesPaket() {
    Bau p;
    p.b = kopf(0, 4);
    const int typ = p.b.size();
    p.name({"_ipp", "_tcp", "local"});
    // The data is the label "Drucker" and a pointer to the type's name at 12, 1 + 7 + 2 = 10
    // bytes. Read back it gives "Drucker._ipp._tcp.local".
    Bau ptr;
    ptr.b.append(char(7)).append("Drucker");
    ptr.zeiger(typ);
    p.rest(mdns::PTR, ptr.b);
    // Offset of the PTR data just written, which starts with the instance's full name: 12 for the
    // header, 17 for the type's name and 10 for the record's fixed fields give 39. This must be
    // taken before anything else is appended.
    const int instanz = int(p.b.size() - ptr.b.size());
    p.zeiger(instanz);
    Bau srv;
    srv.n16(0), srv.n16(0), srv.n16(631);
    srv.b.append(char(4)).append("host");
    // "_ipp" and "_tcp" take five bytes each with their length byte, so "local" starts at 12 + 10
    // = 22.
    srv.zeiger(typ + 10);  // "local"
    p.rest(mdns::SRV, srv.b);
    p.zeiger(instanz);
    // Each string carries its own length: 12 for "rp=ipp/print", 19 for "pdl=application/pdf".
    // Whoever changes a text must change the byte before it.
    p.rest(mdns::TXT, QByteArray("\x0C" "rp=ipp/print" "\x13" "pdl=application/pdf"));
    p.name({"host", "local"});
    p.rest(mdns::A, QByteArray::fromHex("0A4D0017"));
    return p.b;
}

// A querier that answers from a script and lets time pass only as far as
// the questions wait for: an unanswered one costs its whole time.
class Skript : public mdns::Abfrager {
public:
    // Keyed by record type and the exact name asked. Several records under one key come in the
    // order they were added.
    QHash<QPair<quint16, QString>, QList<mdns::Eintrag>> eintraege;
    // Milliseconds of pretended time. Nothing really waits, so a search that would last minutes is
    // measured at once.
    qint64 uhr = 0;
    // Counts the questions of both kinds, whereas gefragt is filled by erstes alone.
    int fragen = 0;
    QStringList gefragt;  // "type name" of each question
    bool gestoppt = false;

    bool starten() override { return true; }
    void stoppen() override { gestoppt = true; }
    // Collecting answers costs the whole time even when there are some, since a real querier
    // cannot know that no more will come.
    QFuture<QList<mdns::Eintrag>> alle(quint16 typ, const QString& name, int zeitMs) override {
        ++fragen;
        uhr += zeitMs;
        return QtFuture::makeReadyFuture(eintraege.value({typ, name}));
    }
    QFuture<std::optional<mdns::Eintrag>> erstes(quint16 typ, const QString& name, int zeitMs) override {
        ++fragen;
        gefragt.append(QStringLiteral("%1 %2").arg(typ).arg(name));
        const QList<mdns::Eintrag> l = eintraege.value({typ, name});
        // A first answer costs no time at all; silence costs the full wait. That is what drives
        // the clock up when announced services do not resolve.
        if (l.isEmpty())
            uhr += zeitMs;
        return QtFuture::makeReadyFuture(l.isEmpty() ? std::nullopt : std::optional(l.first()));
    }
    qint64 uhrMs() const override { return uhr; }

    // Adds the chain a search follows: type to instance (PTR), instance to target and port (SRV)
    // and to its keys (TXT), target to address (A). An empty txt or adresse leaves that record
    // out, so the question for it goes unanswered.
    void dienst(const QString& typ, const QString& instanz, const QString& ziel, quint16 port,
                const QStringList& txt, const QString& adresse = {}) {
        eintraege[{mdns::PTR, typ}].append({typ, mdns::PTR, 120, instanz, 0, {}, {}});
        eintraege[{mdns::SRV, instanz}].append({instanz, mdns::SRV, 120, ziel, port, {}, {}});
        if (!txt.isEmpty())
            eintraege[{mdns::TXT, instanz}].append({instanz, mdns::TXT, 120, {}, 0, txt, {}});
        if (!adresse.isEmpty())
            eintraege[{mdns::A, ziel}].append({ziel, mdns::A, 120, {}, 0, {}, QHostAddress(adresse)});
    }
};

// Handle for a source that has delivered everything before it returns, so there is nothing left to
// cancel.
struct Nichts : Suche {
    void abbrechen() override {}
};

template <typename T>
struct Sammler {
    QList<T> geraete;
    // A counter and not a flag, so that an end reported twice fails a test as well.
    int enden = 0;
    // Keeps the handle of the running search for as long as the collector lives, and lets a test
    // cancel through it.
    std::unique_ptr<Suche> lauf;
    // Both callbacks hold this, so a collector must stay where it is while its search runs. A
    // source may also call them before it returns, when lauf is not set yet.
    void starten(const Quelle<T>& q) {
        lauf = q([this](const T& t) { geraete.append(t); }, [this] { ++enden; });
    }
};

}  // namespace

TEST(Mdns, LiestEinGepacktesPaket) {
    const std::optional<mdns::Paket> p = mdns::paketLesen(gutesPaket());
    ASSERT_TRUE(p);
    ASSERT_EQ(p->eintraege.size(), 4);
    EXPECT_EQ(p->eintraege[0].ziel, "Drucker._ipp._tcp.local");
    EXPECT_EQ(p->eintraege[1].name, "Drucker._ipp._tcp.local");
    EXPECT_EQ(p->eintraege[1].ziel, "host.local");
    EXPECT_EQ(p->eintraege[1].port, 631);
    EXPECT_EQ(p->eintraege[2].texte, QStringList({"rp=ipp/print", "pdl=application/pdf"}));
    // The four bytes 0A 4D 00 17 read one by one.
    EXPECT_EQ(p->eintraege[3].adresse.toString(), "10.77.0.23");
    // A dot inside a label stays part of it on the way back into a question.
    Bau punkt;
    // The packet is built by label, so the dot in "2.OG" is plain data there. In the joined name
    // it must stay distinguishable from the dots between labels, or the question would be written
    // with five labels instead of four.
    punkt.b = kopf(0, 1);
    punkt.name({"Drucker 2.OG", "_ipp", "_tcp", "local"});
    punkt.rest(mdns::A, QByteArray(4, '\1'));
    const QString name = mdns::paketLesen(punkt.b)->eintraege[0].name;
    EXPECT_EQ(mdns::ersterTeil(name), "Drucker 2.OG");
    // 0x0C is the length of "Drucker 2.OG", twelve bytes with the dot. The literal is split after
    // it because the D would otherwise be taken as a further hex digit.
    EXPECT_TRUE(mdns::frageSchreiben(name, mdns::SRV).contains(QByteArray("\x0C" "Drucker 2.OG\x04_ipp")));
}

TEST(Mdns, VerweigertSchleifenUndLaengenUeberDasPaket) {
    // Builds a packet around what f appends behind the header. The body starts at offset 12, so a
    // pointer to 12 written first points to itself.
    const auto mit = [](const std::function<void(Bau&)>& f, int antworten = 1) {
        Bau p;
        p.b = kopf(0, antworten);
        f(p);
        return p.b;
    };
    // Most cases break one rule in an otherwise plausible packet. The forward pointer's target 40
    // lies inside the appended zeros, so it would read as an empty name if direction did not
    // matter. The TXT string claims 9 bytes where its record has 3, and the eight bytes behind the
    // record would cover the rest. The 60000 announced records stand in a packet of 29 bytes.
    const QList<std::pair<const char*, QByteArray>> faelle{
        {"pointer to itself", mit([](Bau& p) { p.zeiger(12); p.rest(mdns::A, "abcd"); })},
        {"label then pointer back to it",
         mit([](Bau& p) { p.b.append("\x01x", 2); p.zeiger(12); p.rest(mdns::A, "abcd"); })},
        {"two pointers at each other", mit([](Bau& p) {
             // The first record takes 2 bytes of pointer, 10 of fixed fields and 4 of data, so it
             // fills 12 to 27 and the second starts at 28.
             p.zeiger(28), p.rest(mdns::A, "abcd");  // 28: the next record's name
             p.zeiger(12), p.rest(mdns::A, "abcd");
         }, 2)},
        {"pointer forward", mit([](Bau& p) { p.zeiger(40); p.rest(mdns::A, "abcd"); p.b.append(QByteArray(40, '\0')); })},
        {"pointer cut off", mit([](Bau& p) { p.b.append(char(0xC0)); })},
        {"label past the end", mit([](Bau& p) { p.b.append("\x20short", 6); })},
        {"record data past the end", mit([](Bau& p) { p.name({"a"}); p.rest(mdns::TXT, "\x03" "abc"); p.b.chop(2); })},
        {"TXT string past its record",
         mit([](Bau& p) { p.name({"a"}); p.rest(mdns::TXT, "\x09" "abc"); p.b.append("zzzzzzzz"); })},
        {"SRV target past its record", mit([](Bau& p) {
             p.name({"a"});
             // The target's label claims five bytes but the record ends after "ho". What is
             // appended next lies in the packet, yet outside the record.
             p.rest(mdns::SRV, QByteArray::fromHex("000000000277") + "\x05ho");
             p.b.append("st\0", 3);
         })},
        {"A of five bytes", mit([](Bau& p) { p.name({"a"}); p.rest(mdns::A, "abcde"); })},
        {"name over 255 bytes", mit([](Bau& p) {
             // Each label of 60 bytes is allowed by itself (the limit is 63). Together they come
             // to 5 * 61 + 1 = 306 bytes, so the total is what breaks the rule.
             for (int i = 0; i < 5; ++i)
                 p.b.append(char(60)).append(QByteArray(60, 'x'));
             p.b.append('\0');
             p.rest(mdns::A, "abcd");
         })},
        {"more records than bytes", mit([](Bau& p) { p.name({"a"}); p.rest(mdns::A, "abcd"); }, 60000)},
        {"reserved label type", mit([](Bau& p) { p.b.append(char(0x41)).append("x"); })},
        {"header only half there", QByteArray::fromHex("0000840000")},
    };
    for (const auto& [was, paket] : faelle)
        EXPECT_FALSE(mdns::paketLesen(paket)) << was;
}

TEST(Mdns, ZufallsPaketeEndenOhneAbsturz) {
    // Mutations of a good packet and plain noise: each read ends, and what
    // it accepts stays inside the packet.
    QRandomGenerator zufall(6935);
    // Every fifth round is pure noise of 0 to 599 bytes; the others start from this packet and
    // change it one to five times. The generator's seed is fixed, so a failing round comes back on
    // the next run.
    const QByteArray gut = gutesPaket();
    int gelesen = 0;
    for (int i = 0; i < 30000; ++i) {
        QByteArray p = gut;
        if (i % 5 == 0) {
            p = QByteArray(int(zufall.bounded(600)), '\0');
            for (char& c : p)
                c = char(zufall.bounded(256));
        } else {
            for (int j = int(zufall.bounded(1, 6)); j > 0; --j)
                switch (zufall.bounded(3)) {
                case 0: p[int(zufall.bounded(p.size()))] = char(zufall.bounded(256)); break;
                // Cutting may leave nothing, and the next change needs a byte to pick, so an empty
                // packet starts over from the good one.
                case 1: p.truncate(int(zufall.bounded(p.size() + 1))); if (p.isEmpty()) p = gut; break;
                // Inserts a byte with both top bits set, which reads as the start of a pointer
                // wherever a label length is expected, and shifts everything behind it.
                default: p.insert(int(zufall.bounded(p.size())), char(0xC0 | zufall.bounded(64))); break;
                }
        }
        if (const std::optional<mdns::Paket> r = mdns::paketLesen(p)) {
            ++gelesen;
            // Two names of at most 255 bytes, with room for four characters per byte: 2040 in all.
            // A name that grew through repeated pointers would exceed this.
            for (const mdns::Eintrag& e : r->eintraege)
                ASSERT_LE(e.name.size() + e.ziel.size(), 2 * 4 * 255);
        }
    }
    EXPECT_GT(gelesen, 0) << "mutations that keep the packet intact are still read";
}

TEST(Bonjour, AufloesenIstBegrenzt) {
    // A hundred announced instances, none of which answers its SRV
    // question: browsing stops after its limits instead of asking each for
    // two seconds in turn.
    auto skript = std::make_shared<Skript>();
    for (int i = 0; i < 100; ++i)
        skript->eintraege[{mdns::PTR, "_ipp._tcp.local"}].append(
            {"_ipp._tcp.local", mdns::PTR, 120, QStringLiteral("P%1._ipp._tcp.local").arg(i), 0, {}, {}});
    Sammler<Dienst> s;
    // The factory hands out the test's own querier, so its clock and counters can still be read
    // after the search has ended.
    s.starten(_bonjour({"_ipp._tcp.local", "_ipps._tcp.local"}, 4000, [skript] { return skript; }));
    ASSERT_TRUE(test::warteBis([&] { return s.enden == 1; }));
    EXPECT_TRUE(s.geraete.isEmpty());
    // This is the querier's pretended clock, not real time. A hundred unanswered questions of two
    // seconds each would bring it to 200000.
    EXPECT_LE(skript->uhr, 30000) << "two types end within half a minute";
    EXPECT_LE(skript->fragen, 40);
    EXPECT_TRUE(skript->gestoppt);
}

TEST(Bonjour, DruckerUndScannerAusDenAnkuendigungen) {
    auto skript = std::make_shared<Skript>();
    skript->dienst("_ipp._tcp.local", "Buero._ipp._tcp.local", "buero.local", 631,
                   {"rp=ipp/print", "ty=Velmor Laser 9", "pdl=application/pdf, image/jpeg,,Image/URF", "color=t"},
                   "10.0.0.7");
    skript->dienst("_ipp._tcp.local", "Ohne A._ipp._tcp.local", "ohnea.local", 8631, {"rp=", "color=yes"});
    skript->dienst("_ipps._tcp.local", "Buero._ipps._tcp.local", "buero.local", 443, {"color=F"}, "10.0.0.7");
    skript->dienst("_ipps._tcp.local", "Ohne A._ipps._tcp.local", "ohnea.local", 8632, {});
    skript->dienst("_ipp._tcp.local", "Ohne SRV._ipp._tcp.local", "x.local", 1, {});
    // Leaves the PTR record without its SRV record: an instance that is announced but cannot be
    // resolved. It gives no device, hence four results from five announcements.
    skript->eintraege.remove({mdns::SRV, "Ohne SRV._ipp._tcp.local"});

    Sammler<NetzDrucker> d;
    d.starten(druckerPerBonjour(4000, [skript] { return skript; }));
    ASSERT_TRUE(test::warteBis([&] { return d.enden == 1; }));
    ASSERT_EQ(d.geraete.size(), 4);
    // 1 is the record type A. Two services name this host, so the missing answer has to be
    // remembered from one to the next, or each would cost a full wait.
    EXPECT_EQ(skript->gefragt.count("1 ohnea.local"), 1) << "a host without an address is asked once";
    const NetzDrucker& a = d.geraete[0];
    EXPECT_EQ(a.uri.toString(), "ipp://10.0.0.7:631/ipp/print");
    EXPECT_EQ(a.name, "Velmor Laser 9");
    EXPECT_EQ(a.dienst, "Buero");
    EXPECT_EQ(a.modell, "Velmor Laser 9");
    // The list is split at commas, trimmed and put in lower case, and the empty entry between the
    // two commas is dropped.
    EXPECT_EQ(a.formate, QStringList({"application/pdf", "image/jpeg", "image/urf"}));
    EXPECT_EQ(a.farbe, true);
    const NetzDrucker& b = d.geraete[1];
    EXPECT_EQ(b.uri.toString(), "ipp://ohnea.local:8631/") << "no address record: the target name; rp= is the root";
    // Without a ty= key the name comes from the first label of the instance, and the model stays
    // empty.
    EXPECT_EQ(b.name, "Ohne A");
    EXPECT_FALSE(b.modell);
    // "yes" does not count as colour, while "t" and "F" in the other announcements are read
    // without regard to case.
    EXPECT_FALSE(b.farbe);
    EXPECT_EQ(d.geraete[2].uri.toString(), "ipps://10.0.0.7:443/ipp/print") << "after the ipp ones";
    EXPECT_EQ(d.geraete[2].farbe, false);
    // No TXT record at all gives the usual path, unlike the empty rp= above, which means the root.
    EXPECT_EQ(d.geraete[3].uri.toString(), "ipps://ohnea.local:8632/ipp/print");

    // The same script goes on with its clock already advanced by the printer search; the scanners
    // are merely added to it.
    skript->dienst("_uscan._tcp.local", "Scanner im Flur._uscan._tcp.local", "flur.local", 80, {"rs=/eSCL"},
                   "10.0.0.8");
    skript->dienst("_uscans._tcp.local", "Scanner im Flur._uscans._tcp.local", "flur.local", 443, {}, "10.0.0.8");
    skript->dienst("_uscan._tcp.local", "S2._uscan._tcp.local", "s2.local", 8080, {"ty=Office Scanner 5000", "rs=scan"},
                   "10.0.0.9");
    skript->dienst("_uscan._tcp.local", "Zweiter im Flur._uscan._tcp.local", "flur.local", 8080, {}, "10.0.0.8");
    Sammler<NetzScanner> s;
    s.starten(escl::scannerSuchen(5000, [skript] { return skript; }));
    ASSERT_TRUE(test::warteBis([&] { return s.enden == 1; }));
    // Four are announced. The https twin has the host and service name of the first and is
    // dropped; "Zweiter im Flur" shares the host but not the service name, so it stays.
    ASSERT_EQ(s.geraete.size(), 3) << "the same scanner under both types comes once, a second of its host too";
    EXPECT_EQ(s.geraete[0].name, "Scanner im Flur");
    EXPECT_EQ(s.geraete[0].dienst, "Scanner im Flur");
    EXPECT_EQ(s.geraete[0].uri.toString(), "http://10.0.0.8:80/eSCL/");
    EXPECT_EQ(s.geraete[1].name, "Office Scanner 5000");
    EXPECT_EQ(s.geraete[1].dienst, "S2");
    // "scan" gets a slash on both sides, and "/eSCL" above gets the closing one.
    EXPECT_EQ(s.geraete[1].uri.toString(), "http://10.0.0.9:8080/scan/");
    EXPECT_EQ(s.geraete[2].name, "Zweiter im Flur");
    EXPECT_EQ(s.geraete[2].uri.toString(), "http://10.0.0.8:8080/eSCL/");
}

TEST(Bonjour, TxtKarteUndFehlendeSchluessel) {
    const QHash<QString, QString> k = _txtKarte({"RP=a=b", "ohne", "rp=c", "ty=X\nColor=T"});
    EXPECT_EQ(k.value("rp"), "c") << "a later key replaces an earlier";
    EXPECT_EQ(k.value("color"), "T");
    // The three are rp, ty and color. A string without "=" gives no key, and a line break inside
    // one string separates two entries.
    EXPECT_EQ(k.size(), 3);
    const NetzDrucker d = _druckerAusDienst({"_ipp._tcp.local", "h", "Name", 631, {}});
    EXPECT_EQ(d.uri.path(), "/ipp/print");
    EXPECT_TRUE(d.formate.isEmpty());
    EXPECT_EQ(_scannerAusDienst({"_uscans._tcp.local", "h", "Name", 443, {}}).uri.toString(), "https://h:443/eSCL/");
}

TEST(Subnetz, NachbarnJeEigenerAdresse) {
    const QStringList n = nachbarAdressen({"192.168.1.7", "192.168.1.9", "10.0.0.5", "8.8.8.8", "127.0.0.1"});
    // A network has the hosts 1 to 254, less its own addresses: two of them in 192.168.1, one in
    // 10.0.0.
    ASSERT_EQ(n.size(), 252 + 253) << "public and loopback addresses are not probed around";
    EXPECT_EQ(n.first(), "192.168.1.1");
    // Index 5 is still host 6; host 7 is left out, so from index 6 on the numbers are shifted by
    // one, and after host 9 by two.
    EXPECT_EQ(n[5], "192.168.1.6");
    EXPECT_EQ(n[6], "192.168.1.8");
    EXPECT_EQ(n[251], "192.168.1.254");
    EXPECT_EQ(n[252], "10.0.0.1");
    EXPECT_FALSE(n.contains("10.0.0.5"));
    EXPECT_EQ(n.last(), "10.0.0.254");
    EXPECT_EQ(QSet<QString>(n.begin(), n.end()).size(), n.size());
    EXPECT_TRUE(nachbarAdressen({"10.1.2.3", "10.1.2.200"}).size() == 252) << "one network once";
}

TEST(Subnetz, HoechstensSechsundneunzigUndAbbrechenStartetNichtsMehr) {
    // Declared before the collector because the probe refers to both this and gefragt, so they
    // outlive the search that calls it.
    std::vector<std::shared_ptr<QPromise<std::optional<NetzDrucker>>>> offen;
    QStringList gefragt;
    const Probe<NetzDrucker> probe = [&](const QString& host) {
        gefragt.append(host);
        // Fails by throwing and not through its future. Host 3 adds nothing to offen, so the two
        // lists run apart from there on.
        if (host.endsWith(".3"))
            throw std::runtime_error("kaputt");
        auto p = std::make_shared<QPromise<std::optional<NetzDrucker>>>();
        p->start();
        offen.push_back(p);
        return p->future();
    };
    const auto drucker = [](const QString& host) {
        return std::optional(NetzDrucker{host, QUrl("ipp://" + host + ":631/ipp/print"), {}, {}, {}});
    };
    Sammler<NetzDrucker> s;
    s.starten(_parallel<NetzDrucker>(nachbarAdressen({"10.0.0.5"}), probe));
    // The probe that threw is among the 96. Its place is not refilled within starten, which is why
    // the count below rises by three and not by two.
    ASSERT_EQ(gefragt.size(), 96);
    // A probe that fails gives nothing, one that finds a device gives it,
    // and each finished one lets the next start.
    offen[0]->setException(std::make_exception_ptr(std::runtime_error("weg")));
    offen[0]->finish();
    // Index 1 is host 2 in both lists, since it comes before the one that threw.
    offen[1]->addResult(drucker(gefragt[1]));
    offen[1]->finish();
    // The probe that threw counts as finished too.
    ASSERT_TRUE(test::warteBis([&] { return gefragt.size() == 99; }));
    ASSERT_EQ(s.geraete.size(), 1);
    EXPECT_EQ(s.geraete[0].name, "10.0.0.2");

    s.lauf->abbrechen();
    // The remaining probes all find a device after the cancel, so any result let through would
    // show up in the list.
    for (const auto& p : offen)
        if (!p->future().isFinished()) {
            p->addResult(drucker("10.0.0.99"));
            p->finish();
        }
    // Gives continuations already queued the chance to run; without this the checks below would
    // pass merely because nothing had happened yet.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(gefragt.size(), 99) << "no probe starts after cancelling";
    EXPECT_EQ(s.geraete.size(), 1) << "results of probes still running are dropped";
    // A cancelled search does not report an end either.
    EXPECT_EQ(s.enden, 0);
}

TEST(Subnetz, ZusammenLiefertJedenHostEinmalUndEndetNachAllen) {
    const auto liste = [](QList<NetzDrucker> l) -> Quelle<NetzDrucker> {
        // Delivers everything and ends within the call, so the merge can be checked right after
        // starten without waiting. The list is held by value, as the source outlives the call that
        // made it.
        return [l](std::function<void(const NetzDrucker&)> element, std::function<void()> ende) {
            for (const NetzDrucker& d : l)
                element(d);
            ende();
            return std::unique_ptr<Suche>(std::make_unique<Nichts>());
        };
    };
    const NetzDrucker a{"a", QUrl("ipp://10.0.0.7:631/ipp/print"), {}, {}, {}};
    // Differs from a in scheme and port, but neither has a service name, so the host alone makes
    // them the same device.
    const NetzDrucker a2{"a2", QUrl("ipps://10.0.0.7:443/ipp/print"), {}, {}, {}};
    const NetzDrucker b{"b", QUrl("ipp://drucker.local:631/ipp/print"), {}, {}, {}};
    const Gleich<NetzDrucker> gleich = [](const NetzDrucker& n, const NetzDrucker& g) { return dasselbeGeraet(n, g); };
    Sammler<NetzDrucker> s;
    s.starten(_zusammen<NetzDrucker>({liste({a, b}), liste({a2, b})}, gleich));
    EXPECT_EQ(s.enden, 1);
    ASSERT_EQ(s.geraete.size(), 2);
    EXPECT_EQ(s.geraete[0].name, "a") << "the first device of a host wins";
    EXPECT_EQ(s.geraete[1].name, "b");

    // Announced printers are told apart by their service name: two of one
    // host both come, the same one under ipp and ipps once. The probe's
    // device of a host stands for the announced one on its port and path
    // (and that one's ipps twin), not for another queue of the host.
    const auto drucker = [](const char* name, const char* uri, const char* dienst = "") {
        return NetzDrucker{name, QUrl(uri), {}, {}, {}, dienst};
    };
    const QList<NetzDrucker> angekuendigt = {
        drucker("Farbe", "ipp://127.0.0.1:8631/ipp/print", "Farbdrucker"),
        drucker("Farbe sicher", "ipps://127.0.0.1:8632/ipp/print", "farbdrucker"),
        drucker("Grau", "ipp://127.0.0.1:8633/ipp/print", "Graudrucker"),
        drucker("Büro", "ipp://10.0.0.7:631/ipp/print", "Büro"),
        drucker("Büro sicher", "ipps://10.0.0.7:443/ipp/print", "Büro"),
        drucker("Flur", "ipp://10.0.0.7:631/printers/flur", "Flur"),
        drucker("Keller", "ipp://10.0.0.8:631/ipp/print", "Keller"),
    };
    Sammler<NetzDrucker> t;
    t.starten(_zusammen<NetzDrucker>({liste({drucker("10.0.0.7", "ipp://10.0.0.7:631/ipp/print")}), liste(angekuendigt),
                                      liste({drucker("10.0.0.8", "ipp://10.0.0.8:631/ipp/print")})},
                                     gleich));
    QStringList namen;
    for (const NetzDrucker& d : t.geraete)
        namen << d.name;
    // "Farbe sicher" repeats a service name apart from case, and both "Büro" entries yield to the
    // probe's device. "Flur" has another path and stays. The last probe result yields to "Keller".
    EXPECT_EQ(namen, (QStringList{"10.0.0.7", "Farbe", "Grau", "Flur", "Keller"}));
}

TEST(Subnetz, FaehigkeitenPruefenNimmtNurEinenScanner) {
    // The capabilities answer decides; a web server, a broken document or
    // an answer without end give no scanner.
    test::HttpAntwortgeber geber;
    QNetworkAccessManager netz;
    const QByteArray faehigkeiten = "<scan:ScannerCapabilities xmlns:scan='x' xmlns:pwg='y'>"
                                    "<pwg:MakeAndModel>Velmor S1</pwg:MakeAndModel></scan:ScannerCapabilities>";
    // An empty last field stands for no scanner. The 404 carries a valid document, so the status
    // has to count too, and the shortened one loses part of its closing tag after the model could
    // already be read.
    const QList<std::tuple<const char*, int, QByteArray, QString>> faelle{
        {"capabilities", 200, faehigkeiten, "Velmor S1"},
        {"web page", 200, "<html><body>Router</body></html>", ""},
        {"not found", 404, faehigkeiten, ""},
        {"not well-formed", 200, faehigkeiten.chopped(5), ""},
        {"endless body", 0, {}, ""},
    };
    for (const auto& [was, status, koerper, name] : faelle) {
        // Set anew in each round, because it refers to that round's status and body.
        geber.antworten = [&](const QByteArray&) { return std::pair{status, koerper}; };
        const QUrl basis(geber.adresse("/eSCL/"));
        const std::optional<NetzScanner> s = test::warteAuf(_faehigkeitenPruefen(netz, basis));
        EXPECT_EQ(s ? s->name : QString(), name) << was;
        if (s) {
            EXPECT_EQ(s->uri, basis);
        }
    }
    EXPECT_EQ(geber.letzterKopf.left(32), "GET /eSCL/ScannerCapabilities HT");
}

TEST(Mdns, StoppenBeendetJedeOffeneFrage) {
    // Questions still waiting end with what they have when the querier
    // stops, each exactly once, and the querier is gone safely afterwards.
    auto k = std::make_unique<mdns::MdnsKlient>(0);
    if (!k->starten())
        GTEST_SKIP() << "keine Schnittstelle mit Multicast";
    QList<QFuture<std::optional<mdns::Eintrag>>> eins;
    // A minute is far longer than the test runs, so it is stoppen that ends these questions and
    // not their own time limit.
    for (int i = 0; i < 4; ++i)
        eins.append(k->erstes(mdns::SRV, QStringLiteral("S%1._uscan._tcp.local").arg(i), 60000));
    const QFuture<QList<mdns::Eintrag>> alle = k->alle(mdns::PTR, "_uscan._tcp.local", 60000);
    k->stoppen();
    for (const auto& f : eins) {
        // Checked directly after stoppen, with no event loop in between, so the futures must be
        // finished within that call. Asking an unfinished one for its result would block.
        ASSERT_TRUE(f.isFinished());
        EXPECT_FALSE(f.result());
    }
    ASSERT_TRUE(alle.isFinished());
    EXPECT_TRUE(alle.result().isEmpty());
    // The querier goes first and the events run afterwards, so anything still queued for it would
    // be met here.
    k.reset();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

TEST(Subnetz, IppPruefenVersuchtDiePfadeDerReiheNach) {
    // A printer that answers only under /ipp: /ipp/print fails first, the
    // printer comes with the path that answered; one that answers nowhere
    // gives nothing.
    test::HttpAntwortgeber geber;
    QStringList pfade;
    bool antwortet = true;
    geber.antworten = [&](const QByteArray&) {
        // The second word of the request line is the path.
        pfade.append(QString::fromLatin1(geber.letzterKopf.split(' ').value(1)));
        if (!antwortet || pfade.last() != "/ipp")
            return std::pair{404, QByteArray()};
        const QByteArray name = "printer-make-and-model", wert = "Velmor Laser 9";
        QByteArray a = QByteArray::fromHex("0101000000000001" "04" "41");
        // Both lengths take two bytes, high byte first. The name has 22 bytes and the value 14, so
        // the high one is zero.
        a.append(char(0)).append(char(name.size())).append(name).append(char(0)).append(char(wert.size())).append(wert);
        return std::pair{200, a + QByteArray::fromHex("03")};
    };
    const std::optional<NetzDrucker> d = test::warteAuf(_ippPfadePruefen("127.0.0.1", geber.port()));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->uri.path(), "/ipp");
    EXPECT_EQ(d->modell, "Velmor Laser 9");
    // The search stops at the first path that answers: "/" is not asked here, but it is in the
    // second run, where nothing answers.
    EXPECT_EQ(pfade, QStringList({"/ipp/print", "/ipp"}));

    pfade.clear();
    antwortet = false;
    EXPECT_FALSE(test::warteAuf(_ippPfadePruefen("127.0.0.1", geber.port())));
    EXPECT_EQ(pfade, QStringList({"/ipp/print", "/ipp", "/"}));
}
