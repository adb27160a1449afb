#include "dienste/druck_dienst.h"

#include "plattform/spaete_bibliothek.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QWidget>
#include <cups/cups.h>
#include <limits>

namespace velmor {

namespace {

// CUPS is opened on the first job handed to it (plattform/spaete_bibliothek.h):
// linked, it and its TLS and Kerberos libraries cost every start about 5 ms.
#define CUPS_FUNKTIONEN(X)                                                                               \
    X(cupsAddOption)                                                                                     \
    X(cupsPrintFile2) X(cupsFreeOptions) X(cupsLastErrorString) X(cupsServer) X(ippPort) X(cupsEncryption) \
        X(httpConnect2) X(httpSetTimeout) X(httpClose)
struct Cups {
    CUPS_FUNKTIONEN(VELMOR_SPAET_ZEIGER)
};

const Cups* cups(QString* fehler) {
    return spaet::laden<Cups>(
        VELMOR_SO_CUPS, [](spaet::Binder& b, Cups& t) { CUPS_FUNKTIONEN(VELMOR_SPAET_BINDEN) }, fehler);
}

const QString fehlerDrucker = QStringLiteral("drucker");
const QString fehlerAuftrag = QStringLiteral("druckauftrag");
const QString fehlerSeite = QStringLiteral("druckseite");

KanalWert::Karte masse(QPrinter& p) {
    const QRectF papier = p.paperRect(QPrinter::DevicePixel);
    const QRectF seite = p.pageRect(QPrinter::DevicePixel);
    return {{QStringLiteral("breite"), qint32(p.width())},
            {QStringLiteral("hoehe"), qint32(p.height())},
            {QStringLiteral("dpiX"), qint32(p.logicalDpiX())},
            {QStringLiteral("dpiY"), qint32(p.logicalDpiY())},
            {QStringLiteral("papierB"), qint32(qRound(papier.width()))},
            {QStringLiteral("papierH"), qint32(qRound(papier.height()))},
            {QStringLiteral("randX"), qint32(qRound(seite.left() - papier.left()))},
            {QStringLiteral("randY"), qint32(qRound(seite.top() - papier.top()))}};
}

qint32 duplexWert(QPrinter::DuplexMode d) {
    switch (d) {
    case QPrinter::DuplexNone:
        return 1;
    case QPrinter::DuplexShortSide:
        return 3;
    default:
        return 2;
    }
}

// A tile's pixels as an image over the message's bytes (no copy); null when
// the tile fails the checks.
QImage kachelBild(const KanalWert& teil) {
    const QByteArray* pixel = nullptr;
    if (const KanalWert* p = teil.feld(QStringLiteral("pixel")))
        pixel = p->als<QByteArray>();
    const qint32 b = teil.ganzzahl(QStringLiteral("breite"), 0);
    const qint32 h = teil.ganzzahl(QStringLiteral("hoehe"), 0);
    if (!pixel || b < 1 || h < 1 || b > std::numeric_limits<int>::max() / 4)
        return {};
    // Grey sheets come with one byte a pixel, rows padded to 32-bit words.
    if (teil.ganzzahl(QStringLiteral("kanaele"), 4) == 1) {
        const qsizetype zeile = (qsizetype(b) + 3) & ~qsizetype(3);
        if (pixel->size() < zeile * h)
            return {};
        return QImage(reinterpret_cast<const uchar*>(pixel->constData()), b, h, zeile, QImage::Format_Grayscale8);
    }
    if (pixel->size() < qint64(b) * h * 4)
        return {};
    // The fourth byte of each pixel is ignored.
    return QImage(reinterpret_cast<const uchar*>(pixel->constData()), b, h, b * 4, QImage::Format_RGB32);
}

// How long the print server may stay silent in one wait while a job is
// handed over: a server that stopped answering must not keep the job
// waiting for good. CUPS waits several times over before it gives up (with
// 20 s it gave up after about 200 s), so the step is kept short; a server
// that works answers within it.
constexpr double cupsStilleSekunden = 15.0;

// The handing over runs here. Never destroyed: a server that keeps a job
// waiting must not hold the program's end either.
QThreadPool& uebergabePool() {
    static QThreadPool* p = new QThreadPool;
    return *p;
}

// What the handing over needs, copied: it runs on a worker.
struct Uebergabe {
    QString drucker;
    QString datei;
    QString titel;
    QString papierName;
    QPrinter::DuplexMode duplex = QPrinter::DuplexNone;
    bool grau = false;
};

// Hands the job's file to CUPS; the empty text on success, else CUPS's
// reason. Blocks as long as the server takes, so it runs on a worker.
QString anCupsUebergeben(const Uebergabe& u) {
    QString grund;
    const Cups* c = cups(&grund);
    if (!c)
        return grund.isEmpty() ? QStringLiteral("CUPS fehlt") : grund;
    http_t* http = c->httpConnect2(c->cupsServer(), c->ippPort(), nullptr, AF_UNSPEC, c->cupsEncryption(), 1,
                                   int(cupsStilleSekunden * 1000), nullptr);
    if (!http)
        return QString::fromUtf8(c->cupsLastErrorString());
    // Called when the server has been silent for that long: give up.
    c->httpSetTimeout(http, cupsStilleSekunden, [](http_t*, void*) { return 0; }, nullptr);
    cups_option_t* optionen = nullptr;
    int anzahl = 0;
    const char* seiten = u.duplex == QPrinter::DuplexNone         ? "one-sided"
                         : u.duplex == QPrinter::DuplexShortSide ? "two-sided-short-edge"
                                                                 : "two-sided-long-edge";
    anzahl = c->cupsAddOption("sides", seiten, anzahl, &optionen);
    if (u.grau)
        anzahl = c->cupsAddOption("print-color-mode", "monochrome", anzahl, &optionen);
    if (!u.papierName.isEmpty())
        anzahl = c->cupsAddOption("media", u.papierName.toUtf8().constData(), anzahl, &optionen);
    const int nummer = c->cupsPrintFile2(http, u.drucker.toUtf8().constData(), u.datei.toUtf8().constData(),
                                         u.titel.toUtf8().constData(), anzahl, optionen);
    c->cupsFreeOptions(anzahl, optionen);
    const QString ergebnis = nummer > 0 ? QString() : QString::fromUtf8(c->cupsLastErrorString());
    c->httpClose(http);
    if (nummer <= 0 && ergebnis.isEmpty())
        return QStringLiteral("CUPS");
    return ergebnis;
}

}  // namespace

struct DruckDienst::Auftrag {
    QTemporaryDir ordner;
    // The file, its printer and the printer's options.
    Uebergabe u;
    QString ausgabe;
    std::unique_ptr<QPrinter> geraet;
    QPainter maler;
    int seiten = 0;

    ~Auftrag() {
        if (maler.isActive())
            maler.end();
    }
    // A new page, after the first.
    bool seiteBeginnen() {
        if (seiten > 0 && !geraet->newPage())
            return false;
        ++seiten;
        return true;
    }
};

DruckDienst::DruckDienst(QWidget* fenster) : _fenster(fenster) {}

DruckDienst::~DruckDienst() { _abbrechen(); }

void DruckDienst::behandeln(const MethodenAufruf& aufruf, const KanalRueckgabe& rueckgabe) {
    const QString& m = aufruf.methode;
    if (m == u"drucker") {
        KanalWert::Liste namen;
        for (const QString& name : QPrinterInfo::availablePrinterNames())
            namen.push_back(name);
        rueckgabe.erfolg(KanalWert::Karte{{QStringLiteral("liste"), std::move(namen)},
                                          {QStringLiteral("standard"), QPrinterInfo::defaultPrinterName()}});
    } else if (m == u"papier") {
        _papier(aufruf.argument, rueckgabe);
    } else if (m == u"eigenschaften") {
        _eigenschaften(aufruf.argument, rueckgabe);
    } else if (m == u"beginnen") {
        _beginnen(aufruf.argument, rueckgabe);
    } else if (m == u"seite") {
        _seite(aufruf.argument, rueckgabe);
    } else if (m == u"blatt") {
        _blatt(aufruf.argument, rueckgabe);
    } else if (m == u"beenden") {
        _beenden(rueckgabe);
    } else if (m == u"abbrechen") {
        _abbrechen();
        rueckgabe.erfolg();
    } else {
        rueckgabe.nichtImplementiert();
    }
}

std::unique_ptr<QPrinter> DruckDienst::_drucker(const QString& name, const KanalWert& argument) const {
    if (name.isEmpty())
        return nullptr;
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (info.isNull())
        return nullptr;
    auto p = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    if (const auto e = _einstellungen.constFind(name); e != _einstellungen.cend()) {
        p->setPageLayout(e->layout);
        p->setDuplex(e->duplex);
        p->setColorMode(e->farbe);
    }
    p->setFullPage(false);
    p->setCopyCount(1);
    if (argument.als<KanalWert::Karte>()) {
        p->setPageOrientation(argument.ganzzahl(QStringLiteral("quer"), 0) != 0 ? QPageLayout::Landscape
                                                                                 : QPageLayout::Portrait);
        if (argument.ganzzahl(QStringLiteral("grau"), 0) != 0)
            p->setColorMode(QPrinter::GrayScale);
        switch (argument.ganzzahl(QStringLiteral("duplex"), 0)) {
        case 1:
            p->setDuplex(QPrinter::DuplexNone);
            break;
        case 2:
            p->setDuplex(QPrinter::DuplexLongSide);
            break;
        case 3:
            p->setDuplex(QPrinter::DuplexShortSide);
            break;
        default:
            break;
        }
    }
    return p;
}

void DruckDienst::_papier(const KanalWert& argument, const KanalRueckgabe& rueckgabe) {
    const QString name = argument.text(QStringLiteral("drucker"));
    std::unique_ptr<QPrinter> p = _drucker(name, argument);
    if (!p || !p->isValid()) {
        rueckgabe.fehler(fehlerDrucker, QStringLiteral("Drucker nicht erreichbar"));
        return;
    }
    KanalWert::Karte antwort = masse(*p);
    // The two-sided setting counts when the printer can print both sides or
    // one was chosen for it.
    const QList<QPrinter::DuplexMode> moeglich = QPrinterInfo::printerInfo(name).supportedDuplexModes();
    const int gewaehlt = argument.ganzzahl(QStringLiteral("duplex"), 0);
    if (_einstellungen.contains(name) || (gewaehlt >= 1 && gewaehlt <= 3) ||
        moeglich.contains(QPrinter::DuplexLongSide) || moeglich.contains(QPrinter::DuplexShortSide))
        antwort.push_back({QStringLiteral("duplex"), duplexWert(p->duplex())});
    // Whether it prints colour, as far as the printer tells its modes.
    const QList<QPrinter::ColorMode> farben = QPrinterInfo::printerInfo(name).supportedColorModes();
    if (!farben.isEmpty())
        antwort.push_back({QStringLiteral("farbe"), farben.contains(QPrinter::Color)});
    rueckgabe.erfolg(std::move(antwort));
}

void DruckDienst::_eigenschaften(const KanalWert& argument, const KanalRueckgabe& rueckgabe) {
    const QString name = argument.text(QStringLiteral("drucker"));
    std::shared_ptr<QPrinter> p = _drucker(name, {});
    if (!p) {
        rueckgabe.fehler(fehlerDrucker, QStringLiteral("Drucker nicht erreichbar"));
        return;
    }
    auto* dialog = new QPrintDialog(p.get(), _fenster);
    dialog->setObjectName(QStringLiteral("druckereigenschaften"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOptions(QAbstractPrintDialog::PrintShowPageSize);
    // The reply follows the dialog; the message loop runs meanwhile.
    QObject::connect(dialog, &QDialog::finished, dialog, [this, p, rueckgabe](int ergebnis) {
        if (ergebnis != QDialog::Accepted) {
            rueckgabe.erfolg(false);
            return;
        }
        _einstellungen.insert(p->printerName(), {p->pageLayout(), p->duplex(), p->colorMode()});
        rueckgabe.erfolg(true);
    });
    dialog->open();
}

void DruckDienst::_beginnen(const KanalWert& argument, const KanalRueckgabe& rueckgabe) {
    _abbrechen();
    const QString name = argument.text(QStringLiteral("drucker"));
    if (name.isEmpty()) {
        // This program always names its printer.
        rueckgabe.fehler(fehlerAuftrag, QStringLiteral("Druckauftrag ließ sich nicht starten"));
        return;
    }
    std::unique_ptr<QPrinter> p = _drucker(name, argument);
    if (!p || !p->isValid()) {
        rueckgabe.fehler(fehlerDrucker, QStringLiteral("Drucker nicht erreichbar"));
        return;
    }
    auto a = std::make_unique<Auftrag>();
    if (!a->ordner.isValid()) {
        rueckgabe.fehler(fehlerAuftrag, QStringLiteral("Druckauftrag ließ sich nicht starten"));
        return;
    }
    a->u.drucker = name;
    a->u.titel = argument.text(QStringLiteral("titel"));
    if (a->u.titel.isEmpty())
        a->u.titel = QStringLiteral("Velmor PDF");
    a->ausgabe = argument.text(QStringLiteral("ausgabe"));
    a->u.duplex = p->duplex();
    a->u.grau = p->colorMode() == QPrinter::GrayScale;
    a->u.papierName = p->pageLayout().pageSize().key();
    a->u.datei = a->ordner.filePath(QStringLiteral("auftrag.pdf"));
    // The same page and resolution, written to the private file.
    const int aufloesung = p->resolution();
    const QPageLayout layout = p->pageLayout();
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setOutputFileName(a->u.datei);
    p->setResolution(aufloesung);
    p->setPageLayout(layout);
    p->setFullPage(false);
    p->setColorMode(a->u.grau ? QPrinter::GrayScale : QPrinter::Color);
    p->setDocName(a->u.titel);
    p->setCreator(QStringLiteral("Velmor PDF"));
    a->geraet = std::move(p);
    if (!a->maler.begin(a->geraet.get())) {
        rueckgabe.fehler(fehlerAuftrag, QStringLiteral("Druckauftrag ließ sich nicht starten"));
        return;
    }
    KanalWert::Karte antwort = masse(*a->geraet);
    _auftrag = std::move(a);
    rueckgabe.erfolg(std::move(antwort));
}

void DruckDienst::_seite(const KanalWert& argument, const KanalRueckgabe& rueckgabe) {
    if (!_auftrag || !argument.als<KanalWert::Karte>()) {
        rueckgabe.fehler(fehlerAuftrag, QStringLiteral("Kein Druckauftrag offen"));
        return;
    }
    const QImage bild = kachelBild(argument);
    if (bild.isNull()) {
        rueckgabe.fehler(fehlerSeite, QStringLiteral("Ungültige Seitendaten"));
        return;
    }
    const int w = _auftrag->geraet->width();
    const int h = _auftrag->geraet->height();
    const double s = std::min(double(w) / bild.width(), double(h) / bild.height());
    const int zb = static_cast<int>(s * bild.width());
    const int zh = static_cast<int>(s * bild.height());
    QRect ziel((w - zb) / 2, (h - zh) / 2, zb, zh);
    const qint32 b = argument.ganzzahl(QStringLiteral("zielB"), 0);
    const qint32 hz = argument.ganzzahl(QStringLiteral("zielH"), 0);
    if (b >= 1 && hz >= 1)
        ziel = QRect(argument.ganzzahl(QStringLiteral("zielX"), 0), argument.ganzzahl(QStringLiteral("zielY"), 0), b,
                     hz);
    if (!_auftrag->seiteBeginnen()) {
        rueckgabe.fehler(fehlerSeite, QStringLiteral("Seite ließ sich nicht beginnen"));
        return;
    }
    _auftrag->maler.drawImage(ziel, bild);
    rueckgabe.erfolg();
}

void DruckDienst::_blatt(const KanalWert& argument, const KanalRueckgabe& rueckgabe) {
    if (!_auftrag || !argument.als<KanalWert::Karte>()) {
        rueckgabe.fehler(fehlerAuftrag, QStringLiteral("Kein Druckauftrag offen"));
        return;
    }
    if (!_auftrag->seiteBeginnen()) {
        rueckgabe.fehler(fehlerSeite, QStringLiteral("Seite ließ sich nicht beginnen"));
        return;
    }
    QPainter& maler = _auftrag->maler;
    const KanalWert::Liste* teile = argument.liste(QStringLiteral("teile"));
    bool gut = true;
    if (!teile || teile->empty()) {
        // A blank side still leaves the printer as a page.
        maler.fillRect(QRect(0, 0, 1, 1), Qt::white);
    } else {
        for (const KanalWert& teil : *teile) {
            if (!teil.als<KanalWert::Karte>())
                continue;
            const QImage bild = kachelBild(teil);
            if (bild.isNull()) {
                gut = false;
                continue;
            }
            const QRect ziel(teil.ganzzahl(QStringLiteral("zielX"), 0), teil.ganzzahl(QStringLiteral("zielY"), 0),
                             teil.ganzzahl(QStringLiteral("zielB"), bild.width()),
                             teil.ganzzahl(QStringLiteral("zielH"), bild.height()));
            maler.drawImage(ziel, bild);
        }
    }
    if (!gut) {
        rueckgabe.fehler(fehlerSeite, QStringLiteral("Drucker hat die Seite abgelehnt"));
        return;
    }
    rueckgabe.erfolg();
}

void DruckDienst::_beenden(const KanalRueckgabe& rueckgabe) {
    if (!_auftrag) {
        rueckgabe.erfolg();
        return;
    }
    std::unique_ptr<Auftrag> a = std::move(_auftrag);
    if (!a->maler.end()) {
        rueckgabe.fehler(fehlerAuftrag, QStringLiteral("Druckauftrag ließ sich nicht übergeben"));
        return;
    }
    if (!a->ausgabe.isEmpty()) {
        QFile::remove(a->ausgabe);
        if (!QFile::copy(a->u.datei, a->ausgabe))
            rueckgabe.fehler(fehlerAuftrag, QStringLiteral("Druckauftrag ließ sich nicht übergeben"));
        else
            rueckgabe.erfolg();
        return;
    }
    // A print server that stops answering must hold neither the window
    // nor the program: the job is handed over on a worker, and the reply
    // follows when CUPS has taken it or given up. The private file stays
    // until then.
    const Uebergabe u = a->u;
    a->geraet.reset();
    std::shared_ptr<Auftrag> behalten(std::move(a));
    QtConcurrent::run(&uebergabePool(), [u] { return anCupsUebergeben(u); })
        .then(&_kontext, [behalten, rueckgabe](const QString& grund) {
            if (grund.isEmpty())
                rueckgabe.erfolg();
            else
                // CUPS's own reason goes along in the details.
                rueckgabe.fehler(fehlerAuftrag, QStringLiteral("Druckauftrag ließ sich nicht übergeben"), grund);
        });
}

void DruckDienst::_abbrechen() {
    // The private file goes with its folder; nothing reached CUPS.
    _auftrag.reset();
}

}  // namespace velmor
