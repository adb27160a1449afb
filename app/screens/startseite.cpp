#include "screens/startseite.h"

#include "kern/einstellungen.h"
#include "kern/fehler.h"
#include "kern/zusammenfuehren_sammler.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "plattform/system.h"
#include "screens/arbeitsbereich.h"
#include "screens/arbeitsbereich_intern.h"
#include "screens/rechtliches_seite.h"
#include "theme.h"
#include "widgets/einstellungen_dialog.h"
#include "widgets/fluss_layout.h"
#include "widgets/meldungsleiste.h"
#include "widgets/stapel.h"
#include "widgets/symbole.h"
#include "widgets/update_anzeige.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmor {

namespace {

constexpr int spaltenBreite = 880;
constexpr int listenBreite = 560;

// The logo: the mark (a page on the brand colour) and the word mark.
class VelmorLogo : public QWidget {
public:
    explicit VelmorLogo(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("start_logo"));
        setMaximumWidth(420);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {420, 96}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const Theme& t = theme::aktuell();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);

        QFont wort = font();
        wort.setPixelSize(44);
        wort.setWeight(QFont::DemiBold);
        QFont pdf = wort;
        pdf.setWeight(QFont::Light);
        const QString velmor = QStringLiteral("Velmor");
        const QString pdfText = QStringLiteral(" PDF");
        const int breiteWort = QFontMetrics(wort).horizontalAdvance(velmor);
        const int breitePdf = QFontMetrics(pdf).horizontalAdvance(pdfText);
        const int marke = 76, luecke = 20;
        const int gesamt = marke + luecke + breiteWort + breitePdf;
        const qreal x0 = (width() - gesamt) / 2.0;
        const qreal y0 = (height() - marke) / 2.0;

        // The mark: a rounded tile in the brand colour, a white page with a
        // folded corner, and an accent band across it.
        const bool dunkel = t.helligkeit == Helligkeit::dunkel;
        const QColor kachel = dunkel ? QColor(0x1E, 0x4A, 0x6E) : t.primaer;
        p.setPen(Qt::NoPen);
        p.setBrush(kachel);
        p.drawRoundedRect(QRectF(x0, y0, marke, marke), 18, 18);
        const QRectF blatt(x0 + 21, y0 + 14, 34, 46);
        const qreal ecke = 11;
        QPainterPath seite;
        seite.moveTo(blatt.topLeft());
        seite.lineTo(blatt.right() - ecke, blatt.top());
        seite.lineTo(blatt.right(), blatt.top() + ecke);
        seite.lineTo(blatt.bottomRight());
        seite.lineTo(blatt.bottomLeft());
        seite.closeSubpath();
        p.setBrush(QColor(0xFF, 0xFF, 0xFF));
        p.drawPath(seite);
        QPainterPath falz;
        falz.moveTo(blatt.right() - ecke, blatt.top());
        falz.lineTo(blatt.right() - ecke, blatt.top() + ecke);
        falz.lineTo(blatt.right(), blatt.top() + ecke);
        falz.closeSubpath();
        p.setBrush(QColor(0xC9, 0xD6, 0xE3));
        p.drawPath(falz);
        p.setBrush(t.sekundaer);
        p.drawRoundedRect(QRectF(x0 + 13, y0 + 40, 40, 11), 3, 3);
        QPen linie(QColor(0xC9, 0xD6, 0xE3), 2.4, Qt::SolidLine, Qt::RoundCap);
        p.setPen(linie);
        p.drawLine(QPointF(blatt.left() + 7, blatt.top() + 13), QPointF(blatt.right() - 14, blatt.top() + 13));
        p.drawLine(QPointF(blatt.left() + 7, blatt.top() + 20), QPointF(blatt.right() - 8, blatt.top() + 20));

        // The word mark.
        const qreal grundlinie = y0 + marke / 2.0 + QFontMetrics(wort).capHeight() / 2.0;
        p.setPen(t.text);
        p.setFont(wort);
        p.drawText(QPointF(x0 + marke + luecke, grundlinie), velmor);
        p.setPen(t.sekundaer);
        p.setFont(pdf);
        p.drawText(QPointF(x0 + marke + luecke + breiteWort, grundlinie), pdfText);
    }
};

// A label that cuts its text with an ellipsis to the width it gets.
class KurzText : public QLabel {
public:
    KurzText(Qt::TextElideMode art, QWidget* parent) : QLabel(parent), _art(art) {
        // File names and folders, shown as written even when they read as markup.
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(40);
    }
    void setzeText(const QString& text) {
        _voll = text;
        setToolTip(text);
        kuerzen();
    }
    const QString& vollerText() const { return _voll; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        kuerzen();
    }

private:
    void kuerzen() { setText(fontMetrics().elidedText(_voll, _art, qMax(0, width()))); }
    Qt::TextElideMode _art;
    QString _voll;
};

// One entry of the recent list: icon, file name, path and a remove button;
// a click anywhere else opens the file.
class ZuletztEintrag : public QFrame {
public:
    ZuletztEintrag(int index, const QString& pfad, QWidget* parent,
                   std::function<void(const QString&)> oeffnen)
        : QFrame(parent), _pfad(pfad), _oeffnen(std::move(oeffnen)) {
        setObjectName(QStringLiteral("zuletzt_") + QString::number(index));
        setProperty("rolle", QStringLiteral("eintrag"));
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        const Theme& t = theme::aktuell();
        auto* zeile = new QHBoxLayout(this);
        zeile->setContentsMargins(12, 6, 6, 6);
        zeile->setSpacing(12);
        auto* symbol = new QLabel(this);
        symbol->setPixmap(symbole::icon(Symbol::pdfDatei, QColor(0xC6, 0x28, 0x28)).pixmap(28, 28));
        symbol->setFixedSize(28, 28);
        zeile->addWidget(symbol);
        auto* texte = new QVBoxLayout;
        texte->setSpacing(0);
        auto* titel = new KurzText(Qt::ElideRight, this);
        titel->setzeText(sprache::einzeilig(dateiName(pfad)));
        auto* unter = new KurzText(Qt::ElideMiddle, this);
        unter->setzeText(sprache::einzeilig(pfad));
        unter->setProperty("rolle", QStringLiteral("leise"));
        QFont klein = unter->font();
        klein.setPointSizeF(klein.pointSizeF() * 0.88);
        unter->setFont(klein);
        texte->addWidget(titel);
        texte->addWidget(unter);
        zeile->addLayout(texte, 1);
        _entfernen = new QToolButton(this);
        _entfernen->setObjectName(QStringLiteral("zuletzt_entfernen_") + QString::number(index));
        _entfernen->setAutoRaise(true);
        _entfernen->setIcon(symbole::icon(Symbol::schliessen, t.textLeise));
        _entfernen->setIconSize(QSize(16, 16));
        _entfernen->setFixedSize(30, 30);
        _entfernen->setToolTip(sprache::tr("Aus der Liste entfernen"));
        zeile->addWidget(_entfernen);
        connect(_entfernen, &QToolButton::clicked, this, [pfad] { Einstellungen::instanz().vergessen(pfad); });
    }

    // The part of the path after its last "\" or "/".
    static QString dateiName(const QString& pfad) {
        const qsizetype i = qMax(pfad.lastIndexOf(u'/'), pfad.lastIndexOf(u'\\'));
        return i < 0 ? pfad : pfad.mid(i + 1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
            // The list may be rebuilt (and this entry deleted) while opening.
            const auto oeffnen = _oeffnen;
            const QString pfad = _pfad;
            oeffnen(pfad);
            return;
        }
        QFrame::mouseReleaseEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
            const auto oeffnen = _oeffnen;
            oeffnen(_pfad);
            return;
        }
        QFrame::keyPressEvent(e);
    }

private:
    QString _pfad;
    std::function<void(const QString&)> _oeffnen;
    QToolButton* _entfernen = nullptr;
};

QString knopfText(const QString& schluessel) {
    if (schluessel == u"pdf_oeffnen")
        return sprache::tr("PDF öffnen");
    if (schluessel == u"scannen")
        return sprache::tr("Scannen");
    if (schluessel == u"pdfs_zusammenfuehren")
        return sprache::tr("PDFs zusammenführen");
    if (schluessel == u"pdf_aus_bildern")
        return sprache::tr("PDF aus Bildern");
    if (schluessel == u"pdf_aus_text")
        return sprache::tr("PDF aus Text");
    if (schluessel == u"stapel")
        return sprache::tr("Stapelverarbeitung");
    if (schluessel == u"leeres_pdf")
        return sprache::tr("Leeres PDF");
    if (schluessel == u"einstellungen")
        return sprache::tr("Einstellungen");
    return sprache::tr("Impressum · Datenschutz");
}

QColor symbolFarbe(const char* betonung) {
    const Theme& t = theme::aktuell();
    const QString b = QString::fromLatin1(betonung);
    if (b == u"gefuellt")
        return t.aufPrimaer;
    if (b == u"tonal")
        return t.aufTonal;
    return t.primaer;
}

// Opens the file as a tab and calls `weiter` once the open has finished:
// the tab is there, the file was already open, or the open failed.
void oeffnenUndWarten(QWidget* kontext, const DateiDaten& datei, std::function<void()> weiter) {
    Arbeitsbereich& a = Arbeitsbereich::instanz();
    auto fertig = std::make_shared<bool>(false);
    auto einmal = [fertig, weiter = std::move(weiter)] {
        if (*fertig)
            return;
        *fertig = true;
        weiter();
    };
    auto* beobachter = new QObject(kontext);
    const qsizetype vorher = a.dokumente().size();
    QObject::connect(&a, &Arbeitsbereich::geaendert, beobachter, [beobachter, vorher, einmal] {
        if (Arbeitsbereich::instanz().dokumente().size() > vorher) {
            beobachter->deleteLater();
            einmal();
        }
    });
    arbeitsbereich::intern::wennFertig(arbeitsbereich::dateiOeffnen(kontext, datei),
                                       [beobachter = QPointer<QObject>(beobachter), einmal](QFuture<void>) {
                                           if (beobachter)
                                               beobachter->deleteLater();
                                           einmal();
                                       });
}

}  // namespace

// ---- SitzungWiederherstellen -------------------------------------------------

SitzungWiederherstellen::SitzungWiederherstellen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sitzung_bereich"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _knopf = new QPushButton(this);
    _knopf->setObjectName(QStringLiteral("sitzung_wiederherstellen"));
    _knopf->setProperty("betonung", QStringLiteral("tonal"));
    _knopf->setIconSize(QSize(20, 20));
    layout->addStretch(1);
    layout->addWidget(_knopf);
    layout->addStretch(1);
    connect(_knopf, &QPushButton::clicked, this, &SitzungWiederherstellen::_wiederherstellen);
    connect(&Einstellungen::instanz(), &Einstellungen::geaendert, this, &SitzungWiederherstellen::_aktualisieren);
    connect(&Einstellungen::instanz(), &Einstellungen::listenGeaendert, this, &SitzungWiederherstellen::_aktualisieren);
    connect(&Arbeitsbereich::instanz(), &Arbeitsbereich::geaendert, this, &SitzungWiederherstellen::_aktualisieren);
    _aktualisieren();
}

void SitzungWiederherstellen::changeEvent(QEvent* ereignis) {
    if (theme::neuAufbauen(ereignis))
        _aktualisieren();
    QWidget::changeEvent(ereignis);
}

void SitzungWiederherstellen::_aktualisieren() {
    const QStringList& sitzung = Einstellungen::instanz().sitzung;
    setVisible(!sitzung.isEmpty() && Arbeitsbereich::instanz().dokumente().isEmpty());
    _knopf->setText(sprache::trn("Letzte Sitzung wiederherstellen ({0} PDF)|Letzte Sitzung wiederherstellen ({0} PDFs)",
                                  static_cast<int>(sitzung.size()), {static_cast<int>(sitzung.size())}));
    _knopf->setIcon(symbole::icon(Symbol::wiederherstellen, theme::aktuell().aufTonal));
}

void SitzungWiederherstellen::_wiederherstellen() {
    // One path after the other; each waits until the one before has become
    // a tab (or failed). Waiting for the whole open flow would wait for the
    // workspace page to close again, since the first tab brings it up.
    struct Lauf {
        QStringList pfade;
        int naechster = 0;
        int fehlend = 0;
    };
    auto lauf = std::make_shared<Lauf>();
    lauf->pfade = Einstellungen::instanz().sitzung;
    QPointer<SitzungWiederherstellen> selbst(this);
    auto schritt = std::make_shared<std::function<void()>>();
    *schritt = [selbst, lauf, schritt] {
        if (!selbst) {
            *schritt = nullptr;
            return;
        }
        if (lauf->naechster >= lauf->pfade.size()) {
            // In the window: once a tab has opened, this page and its
            // restore button do not show again while tabs are open.
            if (lauf->fehlend > 0)
                meldungsleiste::zeigen(selbst->window(),
                                       sprache::trn("{0} Datei gibt es nicht mehr|{0} Dateien gibt es nicht mehr",
                                                    lauf->fehlend, {lauf->fehlend}));
            *schritt = nullptr;
            return;
        }
        const QString pfad = lauf->pfade[lauf->naechster++];
        arbeitsbereich::intern::wennFertig(System::pdfVonPfad(pfad), [selbst, lauf, schritt](
                                                                        QFuture<std::optional<DateiDaten>> f) {
            if (!selbst) {
                *schritt = nullptr;
                return;
            }
            std::optional<DateiDaten> datei;
            try {
                datei = f.result();
            } catch (...) {
            }
            if (!datei) {
                ++lauf->fehlend;
                (*schritt)();
                return;
            }
            oeffnenUndWarten(selbst, *datei, [schritt] {
                if (*schritt)
                    (*schritt)();
            });
        });
    };
    (*schritt)();
}

// ---- ZuletztGeoeffnet ----------------------------------------------------------

ZuletztGeoeffnet::ZuletztGeoeffnet(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("zuletzt_bereich"));
    setMaximumWidth(listenBreite);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    _ueberschrift = new QLabel(this);
    _ueberschrift->setProperty("rolle", QStringLiteral("ueberschrift"));
    QFont f = _ueberschrift->font();
    f.setPointSizeF(f.pointSizeF() * 1.1);
    _ueberschrift->setFont(f);
    layout->addWidget(_ueberschrift);
    _karte = new QFrame(this);
    _karte->setProperty("rolle", QStringLiteral("karte"));
    _eintraege = new QVBoxLayout(_karte);
    _eintraege->setContentsMargins(6, 6, 6, 6);
    _eintraege->setSpacing(0);
    layout->addWidget(_karte);
    connect(&Einstellungen::instanz(), &Einstellungen::geaendert, this, &ZuletztGeoeffnet::_aktualisieren);
    connect(&Einstellungen::instanz(), &Einstellungen::listenGeaendert, this, &ZuletztGeoeffnet::_aktualisieren);
    if (parent)
        parent->installEventFilter(this);
    _aktualisieren();
}

QSize ZuletztGeoeffnet::sizeHint() const { return {listenBreite, QWidget::sizeHint().height()}; }

void ZuletztGeoeffnet::changeEvent(QEvent* ereignis) {
    if (theme::neuAufbauen(ereignis)) {
        _gezeigt.clear();  // rebuild the entries with the new texts and colours
        _aktualisieren();
    }
    QWidget::changeEvent(ereignis);
}

bool ZuletztGeoeffnet::eventFilter(QObject* objekt, QEvent* ereignis) {
    if (ereignis->type() == QEvent::Show && objekt == parentWidget() && _veraltet)
        _aktualisieren();
    return QWidget::eventFilter(objekt, ereignis);
}

void ZuletztGeoeffnet::_aktualisieren() {
    // Out of sight (behind a document's tab, or while a file named at start
    // opens) the list waits for its page to show again: its entries, their
    // fonts and the layout would be built on the window's thread while the
    // document that covers them is being opened.
    if (QWidget* eltern = parentWidget(); eltern && !eltern->isVisible()) {
        _veraltet = true;
        return;
    }
    _veraltet = false;
    // The list keeps what its file held until the next file is opened; a
    // file written by hand may hold thousands, and one entry of widgets
    // each would hold the start for minutes. The list is the twelve newest.
    const QStringList zuletzt = Einstellungen::instanz().zuletzt.mid(0, Einstellungen::zuletztGrenze);
    _ueberschrift->setText(sprache::tr("Zuletzt geöffnet"));
    setVisible(!zuletzt.isEmpty());
    if (zuletzt == _gezeigt && _eintraege->count() == zuletzt.size())
        return;
    _gezeigt = zuletzt;
    while (QLayoutItem* item = _eintraege->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // The entry may be the one whose button is being handled: it goes
            // later, and its key goes now.
            w->setObjectName(QString());
            for (QWidget* kind : w->findChildren<QWidget*>())
                kind->setObjectName(QString());
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < zuletzt.size(); ++i)
        _eintraege->addWidget(new ZuletztEintrag(i, zuletzt[i], _karte, [this](const QString& pfad) { _oeffnen(pfad); }));
}

void ZuletztGeoeffnet::_oeffnen(const QString& pfad) {
    System::pdfVonPfad(pfad)
        .then(this,
              [this, pfad](const std::optional<DateiDaten>& datei) {
                  if (!datei) {
                      meldungsleiste::zeigen(this, sprache::tr("{0} gibt es nicht mehr", {pfad}));
                      Einstellungen::instanz().vergessen(pfad);
                      return;
                  }
                  arbeitsbereich::dateiOeffnen(this, *datei);
              })
        .onFailed(this, [this](const Fehler& fehler) {
            meldungsleiste::zeigen(this, sprache::tr("PDF konnte nicht geöffnet werden: {0}", {fehler.meldung()}), {},
                                   {}, meldungsleiste::anzeigeMs, true);
        });
}

// ---- StartAuswahl --------------------------------------------------------------

StartAuswahl::StartAuswahl(QWidget* zusatz, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("start_auswahl"));
    auto* aussen = new QVBoxLayout(this);
    aussen->setContentsMargins(0, 0, 0, 0);
    auto* rolle = new QScrollArea(this);
    rolle->setWidgetResizable(true);
    rolle->setFrameShape(QFrame::NoFrame);
    rolle->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    aussen->addWidget(rolle);

    auto* flaeche = new QWidget(rolle);
    auto* quer = new QHBoxLayout(flaeche);
    quer->setContentsMargins(24, 0, 24, 0);
    auto* spalte = new QWidget(flaeche);
    spalte->setMaximumWidth(spaltenBreite);
    quer->addStretch(1);
    quer->addWidget(spalte, 100);
    quer->addStretch(1);
    rolle->setWidget(flaeche);

    auto* layout = new QVBoxLayout(spalte);
    layout->setContentsMargins(0, 56, 0, 40);
    layout->setSpacing(0);
    layout->addWidget(new VelmorLogo(spalte), 0, Qt::AlignHCenter);
    _untertitel = new QLabel(spalte);
    _untertitel->setObjectName(QStringLiteral("start_untertitel"));
    _untertitel->setProperty("rolle", QStringLiteral("leise"));
    _untertitel->setAlignment(Qt::AlignCenter);
    _untertitel->setWordWrap(true);
    QFont f = _untertitel->font();
    f.setPointSizeF(f.pointSizeF() * 1.1);
    _untertitel->setFont(f);
    layout->addSpacing(4);
    layout->addWidget(_untertitel);
    layout->addSpacing(36);

    auto* knopfFlaeche = new QWidget(spalte);
    auto* fluss = new FlussLayout(knopfFlaeche, 10, 12);
    struct Vorgabe {
        const char* schluessel;
        Symbol symbol;
        const char* betonung;
    };
    static const Vorgabe vorgaben[] = {
        {"pdf_oeffnen", Symbol::oeffnen, "gefuellt"},
        {"scannen", Symbol::scannen, "tonal"},
        {"pdfs_zusammenfuehren", Symbol::zusammenfuehren, "umrandet"},
        {"pdf_aus_bildern", Symbol::bilder, "umrandet"},
        {"pdf_aus_text", Symbol::text, "umrandet"},
        {"stapel", Symbol::stapel, "umrandet"},
        {"leeres_pdf", Symbol::leer, "umrandet"},
        {"einstellungen", Symbol::einstellungen, "text"},
        {"rechtliches", Symbol::rechtliches, "text"},
    };
    auto* nebenZeile = new QHBoxLayout;
    nebenZeile->addStretch(1);
    for (const Vorgabe& v : vorgaben) {
        const bool neben = QString::fromLatin1(v.betonung) == u"text";
        auto* k = new QPushButton(neben ? spalte : knopfFlaeche);
        k->setObjectName(QString::fromLatin1(v.schluessel));
        k->setProperty("betonung", QString::fromLatin1(v.betonung));
        k->setIconSize(QSize(20, 20));
        k->setCursor(Qt::PointingHandCursor);
        _knoepfe.append({k, static_cast<int>(v.symbol), v.betonung});
        if (neben)
            nebenZeile->addWidget(k);
        else
            fluss->addWidget(k);
    }
    nebenZeile->addStretch(1);
    layout->addWidget(knopfFlaeche);
    layout->addSpacing(18);
    layout->addLayout(nebenZeile);

    if (zusatz) {
        layout->addSpacing(20);
        zusatz->setParent(spalte);
        layout->addWidget(zusatz, 0, Qt::AlignHCenter);
    }
    layout->addSpacing(32);
    layout->addWidget(new UpdateHinweis(spalte));
    _sitzung = new SitzungWiederherstellen(spalte);
    layout->addWidget(_sitzung);
    layout->addSpacing(28);
    layout->addWidget(new ZuletztGeoeffnet(spalte), 0, Qt::AlignHCenter);
    layout->addStretch(1);

    for (const Knopf& k : _knoepfe) {
        const QString schluessel = k.knopf->objectName();
        std::function<void()> aktion;
        if (schluessel == u"pdf_oeffnen")
            aktion = [this] { arbeitsbereich::pdfOeffnen(this); };
        else if (schluessel == u"scannen")
            aktion = [this] { arbeitsbereich::scannen(this); };
        else if (schluessel == u"pdfs_zusammenfuehren")
            aktion = [this] { arbeitsbereich::pdfsZusammenfuehren(this); };
        else if (schluessel == u"pdf_aus_bildern")
            aktion = [this] { arbeitsbereich::bilderOeffnen(this); };
        else if (schluessel == u"pdf_aus_text")
            aktion = [this] { arbeitsbereich::textAlsPdfOeffnen(this); };
        else if (schluessel == u"leeres_pdf")
            aktion = [this] { arbeitsbereich::leeresOeffnen(this); };
        else if (schluessel == u"stapel")
            aktion = [this] {
                QPointer<QWidget> selbst(this);
                stapel::stapelStarten(this).then(this, [selbst](QFuture<void> lauf) {
                    try {
                        lauf.waitForFinished();
                    } catch (...) {
                        if (selbst)
                            meldungsleiste::zeigen(selbst, fehler::text(std::current_exception()));
                    }
                });
            };
        else if (schluessel == u"einstellungen")
            aktion = [this] { einstellungen_dialog::einstellungenZeigen(this); };
        else if (schluessel == u"rechtliches")
            aktion = [this] { RechtlichesSeite::zeigen(this); };
        if (aktion)
            connect(k.knopf, &QPushButton::clicked, this, aktion);
    }
    _aktualisieren();
}

void StartAuswahl::changeEvent(QEvent* ereignis) {
    if (theme::neuAufbauen(ereignis))
        _aktualisieren();
    QWidget::changeEvent(ereignis);
}

void StartAuswahl::showEvent(QShowEvent* ereignis) {
    QWidget::showEvent(ereignis);
    _sitzung->_aktualisieren();
}

void StartAuswahl::_aktualisieren() {
    _untertitel->setText(sprache::tr("Der PDF-Arbeitsplatz für Lesen, Kommentieren, Formulare und Signaturen"));
    for (const Knopf& k : _knoepfe) {
        k.knopf->setText(knopfText(k.knopf->objectName()));
        k.knopf->setIcon(symbole::icon(static_cast<Symbol>(k.symbol), symbolFarbe(k.betonung)));
    }
}

// ---- Startseite ----------------------------------------------------------------

Startseite::Startseite(const QStringList& argumente, QWidget* parent) : QWidget(parent), _argumente(argumente) {
    setObjectName(QStringLiteral("startseite"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setFocusPolicy(Qt::StrongFocus);

    // Ctrl+O exactly (not with Shift, Alt or the Windows key) opens a PDF;
    // the page's own shortcut, so it is off while another page lies above.
    auto* oeffnen = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
    oeffnen->setContext(Qt::WidgetWithChildrenShortcut);
    connect(oeffnen, &QShortcut::activated, this, [this] { arbeitsbereich::pdfOeffnen(this); });

    // The collected files go to the merge screen, in their sorted order.
    QPointer<Startseite> selbst(this);
    _sammler = new ZusammenfuehrenSammler(
        [selbst](const QList<DateiDaten>& dateien) {
            if (selbst)
                arbeitsbereich::dateienZusammenfuehren(selbst, dateien);
        },
        std::chrono::milliseconds(1500), this);

    // Files the host hands over come to this page while it is there.
    System::setzeOeffnen([selbst](const DateiDaten& datei) {
        if (selbst)
            arbeitsbereich::dateiOeffnen(selbst, datei);
    });
    // Told where the user is: files arrive while a tab covers this page.
    System::setzeAbgelehnt([selbst](const QString& text) {
        if (selbst)
            meldungsleiste::zeigen(selbst->window(), text);
    });
    System::_einrichten();
    System::setzeZusammenfuehren([selbst](const DateiDaten& datei) {
        if (selbst)
            selbst->_sammler->hinzufuegen(datei);
    });
    System::_einrichten();

    // The start arguments are handled once the event loop runs; the file
    // they name is read meanwhile.
    if (!zusammenfuehren_sammler::zusammenfuehrenArgumente(_argumente))
        _anfangsDatei = System::anfangsDatei(_argumente);
    // While a file named at start opens, the window shows nothing of this
    // page: it would be built, laid out and painted only to be covered by
    // the document a moment later, keeping the window's thread, which the
    // engine's open and the load's next steps wait for, busy meanwhile. It
    // is built once the page shows after the document's tab covered it, or
    // once the file could not be opened.
    _anfangsDateiOffen = _anfangsDatei.isValid() && !_argumente.isEmpty();
    if (!_anfangsDateiOffen)
        _auswahlZeigen();
    QTimer::singleShot(0, this, &Startseite::_argumenteOeffnen);
}

void Startseite::_auswahlZeigen() {
    _anfangsDateiOffen = false;
    if (!_auswahl) {
        _auswahl = new StartAuswahl(nullptr, this);
        layout()->addWidget(_auswahl);
    }
    _auswahl->show();
}

void Startseite::showEvent(QShowEvent* ereignis) {
    QWidget::showEvent(ereignis);
    if (!_anfangsDateiOffen)
        _auswahlZeigen();
}

void Startseite::hideEvent(QHideEvent* ereignis) {
    QWidget::hideEvent(ereignis);
    // Covered by the document named at start: the choices are built when
    // the page comes back.
    _anfangsDateiOffen = false;
}

void Startseite::_argumenteOeffnen() {
    // Settings that could not be read at start are told once, by the first
    // start page on screen.
    Einstellungen& einstellungen = Einstellungen::instanz();
    if (einstellungen.unlesbarMelden()) {
        // The program's own state, told in the window whatever opens first.
        const QString& beiseite = einstellungen.beiseiteGelegt();
        meldungsleiste::zeigen(
            window(), beiseite.isEmpty()
                      ? sprache::tr("Die Einstellungen ließen sich nicht lesen; es gelten die Vorgaben.")
                      : sprache::tr("Die Einstellungen ließen sich nicht lesen; es gelten die Vorgaben. "
                                    "Die alte Datei liegt unter {0}.",
                                    {QDir::toNativeSeparators(beiseite)}));
    }
    // Start arguments that name no readable PDF or UDF file are passed
    // over without a word.
    const auto mitDatei = [selbst = QPointer<Startseite>(this)](QFuture<std::optional<DateiDaten>> lesen,
                                                                 std::function<void(Startseite*, const DateiDaten&)> weiter,
                                                                 std::function<void()> ohne = {}) {
        const auto gelesen = [selbst, weiter, ohne](QFuture<std::optional<DateiDaten>> f) {
            std::optional<DateiDaten> datei;
            try {
                datei = f.result();
            } catch (...) {
            }
            if (selbst && datei)
                weiter(selbst, *datei);
            else if (ohne)
                ohne();
        };
        // A file read by now opens at once: the engine reads it while this
        // page is painted, instead of after.
        if (lesen.isFinished())
            gelesen(lesen);
        else
            arbeitsbereich::intern::wennFertig(lesen, gelesen);
    };
    if (const auto zusammen = zusammenfuehren_sammler::zusammenfuehrenArgumente(_argumente)) {
        for (const QString& pfad : *zusammen)
            mitDatei(System::pdfVonPfad(pfad), [](Startseite* s, const DateiDaten& d) { s->_sammler->hinzufuegen(d); });
        return;
    }
    // A file that did not open leaves the user here, with the reason.
    const auto zeigen = [selbst = QPointer<Startseite>(this)] {
        if (selbst)
            selbst->_auswahlZeigen();
    };
    mitDatei(
        _anfangsDatei,
        [zeigen](Startseite* s, const DateiDaten& d) {
            arbeitsbereich::intern::wennFertig(arbeitsbereich::dateiOeffnen(s, d), [zeigen](QFuture<void>) { zeigen(); });
        },
        zeigen);
}

}  // namespace velmor
