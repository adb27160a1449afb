/*
 * Shows the print settings beside a preview of the sheets and answers with the job the user
 * confirmed, or none. DruckDialog keeps the settings in fields; a control's handler changes its
 * field and calls _aktualisieren(), which builds the job, lays out its sheets and hands the
 * current one to BlattAnsicht for drawing. The printer list and the paper's measures arrive
 * asynchronously and end in the same refresh; until a paper is known, printing stays disabled.
 * Confirming writes the lasting choices to one process-wide Letzte, from which the next dialog
 * starts.
 */
#include "widgets/druck_dialog.h"

#include "data/dokument/quell_dokument.h"
#include "data/drucken/drucken.h"
#include "data/drucken/seiten_bereich.h"
#include "kern/fehler.h"
#include "l10n/sprache.h"
#include "plattform/ansicht_dokument.h"
#include "plattform/zukunft.h"
#include "widgets/seiten_vorschau.h"
#include "widgets/symbole.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace velmor::druck_dialog {

namespace {

// What the last print chose, for the life of the program.
struct Letzte {
    // Empty until a job has been confirmed; the next dialog uses it only if the printer list still
    // contains the name.
    std::optional<QString> drucker;
    DruckSkalierung skalierung = DruckSkalierung::anpassen;
    bool grau = false;
    // In percent; _zoomWert() has brought it into 1 to 1000 before it is stored here.
    int zoom = 100;
    int proBlatt = 2;
    bool drehen = true;
    bool zentrieren = true;
    DruckAnmerkungen anmerkungen = DruckAnmerkungen::mitFeldern;
};

// Built with its defaults on the first call. It is handed out by reference because
// _druckenGedrueckt() and _vergessen() write through it.
Letzte& letzte() {
    static Letzte l;
    return l;
}

// The values double as button ids in the radio group and are cast back when one is clicked.
enum class Umfang { alle, aktuelle, bereich };

// The text becomes the end of the two-sided combo's object name, for example `druck_duplex_aus`.
const char* duplexName(DruckDuplex d) {
    switch (d) {
    case DruckDuplex::langeSeite:
        return "langeSeite";
    case DruckDuplex::kurzeSeite:
        return "kurzeSeite";
    default:
        return "aus";
    }
}

// A number typed into a field, `sonst` when it is none, clamped. Digits
// past what 64 bits hold are still a number, far outside the range.
int zahlAus(const QString& text, int sonst, int min, int max) {
    // toLongLong reports failure for an empty text, for other characters and for a number that
    // does not fit; the code below tells these apart.
    const QString t = text.trimmed();
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    // Clamped in 64 bits before the cast, so nothing is cut off: with the range 1 to 999, "1500"
    // gives 999 and "0" gives 1.
    if (ok)
        return static_cast<int>(std::clamp<qlonglong>(n, min, max));
    // Reached only after the conversion failed, so a text of nothing but digits must have
    // overflowed. Thirty nines give `max`, the same with a minus sign `min`, while "" and "abc"
    // fall through to `sonst`.
    static const QRegularExpression ziffern(QStringLiteral("^[+-]?[0-9]+$"));
    if (ziffern.match(t).hasMatch())
        return t.startsWith(u'-') ? min : max;
    return sonst;
}

// Tells the settings whose sheet is turned against the first page: booklet, and 2 or 6 pages per
// sheet. With 4, 9 or 16 pages the sheet keeps the page's orientation.
bool drehtPapier(DruckSkalierung s, int proBlatt) {
    return s == DruckSkalierung::broschuere || (s == DruckSkalierung::mehrere && (proBlatt == 2 || proBlatt == 6));
}

// One sheet drawn as the paper it lands on: the printable area outlined,
// each placement showing its page as the job prints it (with the
// annotations, form fields and signature stamps the job takes), turned or
// cut as placed.
class BlattAnsicht : public QWidget {
public:
    BlattAnsicht(QWidget* eltern, std::shared_ptr<AnsichtDokument> dokument)
        : QWidget(eltern), _dokument(std::move(dokument)) {
        setObjectName(QStringLiteral("druck_vorschau"));
        // Also keeps the scale positive: of 200 pixels, 184 remain after _massstab() takes off the
        // margins.
        setMinimumSize(200, 200);
    }

    // Takes over the whole state of one picture. The page indices in `blatt` point into `seiten`,
    // so both must stem from the same document. A non-empty `hinweis` is drawn in place of the
    // sheet.
    void zeigen(const QList<QuellSeitePtr>& seiten, DruckBlatt blatt, std::optional<DruckerPapier> papier,
                bool grau, DruckAnmerkungen anmerkungen, const QString& hinweis) {
        _seiten = seiten;
        _blatt = std::move(blatt);
        _papier = papier;
        _grau = grau;
        _anmerkungen = anmerkungen;
        _hinweis = hinweis;
        // What the area says instead of a sheet, readable from outside.
        setProperty("hinweis", hinweis);
        // Has to come after the assignments above, since it reads the sheet, the paper and the
        // annotation choice from the fields.
        _bilderAnfordern();
        update();
    }

protected:
    // A new size changes the scale and with it the image width wanted; widths already rendered
    // come from the cache.
    void resizeEvent(QResizeEvent*) override { _bilderAnfordern(); }

    void paintEvent(QPaintEvent*) override {
        QPainter maler(this);
        maler.setRenderHint(QPainter::SmoothPixmapTransform);
        // A resolution of 0 would make _pt() divide by zero, so such a paper is treated like a
        // missing one.
        if (!_papier || !_papier->dpiX || !_papier->dpiY || !_hinweis.isEmpty()) {
            maler.setPen(palette().color(QPalette::WindowText));
            maler.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, _hinweis);
            return;
        }
        const QRectF papier = _papierRechteck();
        const double s = _massstab();
        maler.fillRect(papier.translated(3, 3), QColor(0, 0, 0, 40));
        maler.fillRect(papier, Qt::white);
        // The printable area lies inside the paper by the printer's margins. A margin of 100
        // pixels at 600 dpi is 12 points, which at a scale of 0.5 is 6 pixels on screen.
        const QRectF bereich(papier.left() + _pt(_papier->randX, _papier->dpiX) * s,
                             papier.top() + _pt(_papier->randY, _papier->dpiY) * s,
                             _pt(_papier->breite, _papier->dpiX) * s, _pt(_papier->hoehe, _papier->dpiY) * s);
        maler.save();
        // What a placement puts outside the printable area is cut off here as well.
        maler.setClipRect(bereich);
        // A placement whose image has not arrived gets a null image and appears as a blank white
        // page.
        for (qsizetype i = 0; i < _blatt.size(); ++i)
            _platzMalen(maler, bereich.topLeft(), s, _blatt[i], i < _bilder.size() ? _bilder[i] : QImage());
        // Lifts the clip first, otherwise the outline drawn along its edge would be partly cut.
        maler.restore();
        QColor rahmen(0x60, 0x7D, 0x8B);
        rahmen.setAlphaF(0.4);
        maler.setPen(QPen(rahmen, 1));
        maler.drawRect(bereich);
    }

private:
    // Converts device pixels to points of 1/72 inch: 4960 pixels at 600 dpi are 595.2 points. The
    // two axes are converted with their own resolution, which may differ.
    static double _pt(int pixel, int dpi) { return double(pixel) * 72 / dpi; }

    // Screen pixels per point at which the whole sheet fits with 8 pixels free on either side. For
    // a sheet of 595 by 842 points in a 400 by 600 widget the choice is between 384/595 = 0.645
    // and 584/842 = 0.694, and the smaller one wins.
    double _massstab() const {
        const double b = _pt(_papier->papierB, _papier->dpiX);
        const double h = _pt(_papier->papierH, _papier->dpiY);
        // Written as a negation so that NaN, the result of 0 pixels at 0 dpi, is caught too.
        // _bilderAnfordern() calls this without the resolution check that paintEvent() makes.
        if (!(b > 0) || !(h > 0))
            return 0;
        return std::min((width() - 16) / b, (height() - 16) / h);
    }

    // Centres the scaled sheet. In the example above it is 384 pixels wide and starts at x = 8.
    QRectF _papierRechteck() const {
        const double s = _massstab();
        const double b = _pt(_papier->papierB, _papier->dpiX) * s;
        const double h = _pt(_papier->papierH, _papier->dpiY) * s;
        return QRectF((width() - b) / 2, (height() - h) / 2, b, h);
    }

    // Draws one placement. Its position and size are points measured from the printable area's
    // corner, which `ursprung` gives in screen pixels. `bild` is taken by value because the grey
    // conversion replaces it.
    void _platzMalen(QPainter& maler, QPointF ursprung, double s, const DruckPlatz& p, QImage bild) const {
        const QRectF ziel(ursprung.x() + p.x * s, ursprung.y() + p.y * s, p.breite * s, p.hoehe * s);
        // Grey is made while painting, so the cache holds images in colour and switching the
        // colour choice needs no new rendering.
        if (_grau && !bild.isNull())
            bild = bild.convertToFormat(QImage::Format_Grayscale8);
        maler.save();
        // Intersects with the printable area set by paintEvent(); replacing that clip would let a
        // placement paint over the margins.
        maler.setClipRect(ziel, Qt::IntersectClip);
        // A tile shows a section of the page at full size: the whole page is moved left and up by
        // the tile's offset and the clip leaves the section. An offset of 500 points at a scale of
        // 0.5 starts the page 250 pixels left of the target.
        if (p.kachel && p.seite < _seiten.size()) {
            const QuellSeitePtr& seite = _seiten[p.seite];
            const QRectF ganz(ziel.left() - p.kachel->x * s, ziel.top() - p.kachel->y * s, seite->breite() * s,
                              seite->hoehe() * s);
            maler.fillRect(ganz, Qt::white);
            if (!bild.isNull())
                maler.drawImage(ganz, bild);
        } else if (p.gedreht) {
            // With the origin at the target's top right corner and a quarter turn clockwise, the x
            // axis runs down and the y axis to the left. An upright rectangle with width and
            // height swapped then covers the target exactly.
            maler.translate(ziel.right(), ziel.top());
            maler.rotate(90);
            const QRectF aufrecht(0, 0, ziel.height(), ziel.width());
            maler.fillRect(aufrecht, Qt::white);
            if (!bild.isNull())
                maler.drawImage(aufrecht, bild);
        } else {
            maler.fillRect(ziel, Qt::white);
            if (!bild.isNull())
                maler.drawImage(ziel, bild);
        }
        maler.restore();
    }

    // One image per placement, rendered at twice the drawn size (in steps,
    // so that resizing does not render anew for every pixel) from the
    // document the job prints, with what the job's choice of annotations
    // takes. Images already made are kept for the next sheet or setting.
    void _bilderAnfordern() {
        // Makes the answers to earlier requests outdated; they may still fill the cache but no
        // longer a slot of this sheet.
        const quint64 generation = ++_generation;
        // One null image per placement, so the indices of `_bilder` and `_blatt` agree while the
        // answers come in.
        _bilder = QList<QImage>(_blatt.size());
        setProperty("fertigeBilder", 0);
        if (!_papier || !_hinweis.isEmpty() || !_dokument)
            return;
        const double s = _massstab();
        for (qsizetype i = 0; i < _blatt.size(); ++i) {
            const DruckPlatz& p = _blatt[i];
            // A placement without a valid page has nothing to render and keeps its null image.
            if (p.seite < 0 || p.seite >= _seiten.size())
                continue;
            const QuellSeitePtr& seite = _seiten[p.seite];
            if (!(seite->breite() > 0) || !(seite->hoehe() > 0))
                continue;
            // Measures the longer side in points: a tile draws the page at full size, so there the
            // page counts, otherwise the placement.
            const double groesser = p.kachel ? std::max(seite->breite(), seite->hoehe()) : std::max(p.breite, p.hoehe);
            // Twice the drawn length, rounded to steps of 60 and kept within 120 to 900. With a
            // scale of 0.3 and 842 points that is 505.2, or 8.42 steps, which gives 480.
            int breite = std::clamp(int(std::lround(2 * s * groesser / 60.0)) * 60, 120, 900);
            // The length found so far belongs to the longer side, which for a turned portrait page
            // is its height. The width shrinks by the page's ratio: 480 becomes 339 for 595 by 842
            // points. A landscape page keeps the value.
            if (!p.kachel && p.gedreht)
                breite = int(std::lround(breite * std::min(1.0, seite->breite() / seite->hoehe())));
            // A very narrow page could round down to a width of 0.
            breite = std::max(1, breite);
            // Page, width (at most 900) and the annotation choice.
            const quint64 schluessel = (quint64(p.seite) << 16) | (quint64(breite) << 2) | quint64(_anmerkungen);
            // Keys do not collide: the largest width shifted by two bits is 3600, well below
            // 65536, where the page index begins. A failed page is cached as a null image too and
            // is not asked for again while its entry lasts.
            if (const auto it = _fertig.constFind(schluessel); it != _fertig.cend()) {
                _bilder[i] = *it;
                _fertigMelden();
                continue;
            }
            SeitenRenderAnfrage anfrage;
            // The request counts pages from 1, the placements count from 0.
            anfrage.seite = p.seite + 1;
            anfrage.breite = breite;
            // Keeps the page's proportions: a width of 480 for a page of 595 by 842 points gives a
            // height of 679.
            anfrage.hoehe = std::max(1, int(std::lround(breite * seite->hoehe() / seite->breite())));
            // Of the three choices `keine` switches off both flags and `mitFeldern` sets both; the
            // one between takes annotations without form fields.
            anfrage.mitAnmerkungen = _anmerkungen != DruckAnmerkungen::keine;
            anfrage.mitFeldern = _anmerkungen == DruckAnmerkungen::mitFeldern;
            anfrage.prioritaet = EnginePrioritaet::Niedrig;
            zukunft::wennFertig(this, _dokument->seiteRendern(std::move(anfrage)),
                                [this, generation, i, schluessel](QFuture<QImage> f) {
                                    QImage bild;
                                    try {
                                        // A future cancelled before it had a result has none to
                                        // take; the image then stays null.
                                        if (f.resultCount() > 0)
                                            bild = f.result();
                                    } catch (...) {
                                        // A page that does not render stays white.
                                    }
                                    // A cache of a few sheets' pages.
                                    if (_fertig.size() >= 48)
                                        _fertig.clear();
                                    // Stored before the check for an outdated answer, because the
                                    // image is right for its key whichever sheet is shown now. A
                                    // full cache is emptied as a whole beforehand, not entry by
                                    // entry.
                                    _fertig.insert(schluessel, bild);
                                    // Without this, a late answer for the previous sheet would
                                    // appear in a slot of the current one, where the same index
                                    // may mean another page.
                                    if (generation != _generation || i >= _bilder.size())
                                        return;
                                    _bilder[i] = bild;
                                    _fertigMelden();
                                    update();
                                });
        }
    }

    // How many placements of the sheet have their image: read by tests.
    void _fertigMelden() { setProperty("fertigeBilder", property("fertigeBilder").toInt() + 1); }

    std::shared_ptr<AnsichtDokument> _dokument;
    DruckAnmerkungen _anmerkungen = DruckAnmerkungen::mitFeldern;
    quint64 _generation = 0;
    // Keyed by page, width and annotation choice, see _bilderAnfordern().
    QHash<quint64, QImage> _fertig;

    QList<QuellSeitePtr> _seiten;
    DruckBlatt _blatt;
    std::optional<DruckerPapier> _papier;
    bool _grau = false;
    QString _hinweis;
    QList<QImage> _bilder;
};

// The settings form and its state. The fields are the source for the job, apart from a few values
// read straight from their controls: copies, zoom, collating, page range and reverse order.
// Controls that code can change as well, such as orientation, colour and two-sided printing, are
// written back from the state by _aktualisieren().
class DruckDialog : public QDialog {
public:
    DruckDialog(QWidget* eltern, int seite, std::shared_ptr<AnsichtDokument> dokument)
        : QDialog(eltern), _dokument(std::move(dokument)), _seite(seite) {
        setObjectName(QStringLiteral("druck_dialog"));
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(sprache::tr("Drucken"));
        // Starts from the last confirmed print; page selection, copies and two-sided printing
        // start afresh.
        const Letzte& l = letzte();
        _skalierung = l.skalierung;
        _proBlatt = l.proBlatt;
        _drehen = l.drehen;
        _zentrieren = l.zentrieren;
        _anmerkungen = l.anmerkungen;
        _grau = l.grau;
        QList<QuellDokument::Mass> masse;
        for (const AnsichtSeite& s : _dokument->seiten()) {
            // Both lists are filled in page order, so one zero-based page index serves for the
            // sizes the layout uses and for the pages the preview draws.
            masse.append({s.breite, s.hoehe, s.drehung});
            _groessen.append({s.breite, s.hoehe});
        }
        _quellSeiten =
            QuellDokument::seiten(QuellDokument::neu(_dokument->nativerHandle(), _dokument->quellName(), masse));
        _quer = _ersteQuer();
        // A booklet puts two pages side by side, so a portrait document starts on a landscape
        // sheet and the reverse.
        if (_skalierung == DruckSkalierung::broschuere)
            _quer = !_quer;
        // The order matters: _bauen() reads the fields set above, _aktualisieren() needs the
        // finished widgets, and the printer query runs last because its answer refreshes them
        // again.
        _bauen(QString::number(l.zoom));
        _aktualisieren();
        _druckerLaden();
    }

    // Reads from the controls, so it has to be called while the dialog still exists, as the
    // finished handler in druckDialog() does.
    DruckAuftrag auftrag() const { return _auftrag(_auswahl().second); }

private:
    // Only the first page decides, even in a document of mixed orientations; a square page or an
    // empty document counts as portrait.
    bool _ersteQuer() const { return !_groessen.isEmpty() && _groessen[0].breite > _groessen[0].hoehe; }
    int _seitenzahl() const { return static_cast<int>(_groessen.size()); }
    // An empty field counts as 1 copy, "0" becomes 1 and "5000" becomes 999.
    int _exemplare() const { return zahlAus(_kopien->text(), 1, 1, 999); }
    int _zoomWert() const { return zahlAus(_zoom->text(), 100, 1, 1000); }
    // The user's choice comes first, then the printer's own setting, and one-sided when neither is
    // known.
    DruckDuplex _wirksam() const {
        if (_duplex)
            return *_duplex;
        if (_papier && _papier->duplex)
            return *_papier->duplex;
        return DruckDuplex::aus;
    }

    // Gives a message and the zero-based pages in printing order. An empty list means that nothing
    // can be printed, and the message says why.
    std::pair<QString, QList<int>> _auswahl() const {
        QList<int> seiten;
        if (_umfang == Umfang::bereich) {
            try {
                seiten = drucken::druckSeitenLesen(_bereich->text(), _seitenzahl());
            } catch (const Fehler& f) {
                return {f.text(), {}};
            }
        } else if (_umfang == Umfang::aktuelle) {
            seiten = {_seite};
        } else {
            for (int i = 0; i < _seitenzahl(); ++i)
                seiten << i;
        }
        // The odd or even filter and the reversal apply to each of the three scopes. They can
        // leave nothing, for example when only the current page is chosen and it falls out of the
        // chosen half.
        seiten = druck_layout::druckSeitenFiltern(seiten, _teilmenge, _umgekehrt->isChecked());
        if (seiten.isEmpty())
            return {sprache::tr("Keine Seite in der Auswahl"), {}};
        return {QString(), seiten};
    }

    // The job the dialog shows. The two-sided setting is the one the
    // preview counts with: when the user chose none, the printer's, so that
    // the sheets printed are the ones shown.
    DruckAuftrag _auftrag(const QList<int>& seiten) const {
        DruckAuftrag a;
        a.drucker = _drucker.value_or(QString());
        a.seiten = seiten;
        a.exemplare = _exemplare();
        a.sortieren = _sortieren->isChecked();
        a.skalierung = _skalierung;
        a.zoom = _zoomWert();
        a.proBlatt = _proBlatt;
        a.drehen = _drehen;
        a.zentrieren = _zentrieren;
        a.quer = _quer;
        a.grau = _grau;
        // Stays empty when neither the user nor the printer's paper data names a setting.
        a.duplex = _duplex ? _duplex : (_papier ? _papier->duplex : std::nullopt);
        a.anmerkungen = _anmerkungen;
        return a;
    }

    QWidget* _reihe(QFormLayout* form, const QString& text, QWidget* feld) {
        form->addRow(text, feld);
        return feld;
    }

    // Builds a row of checkable buttons of which one at a time is down. The ids are the positions
    // in `knoepfe`, and callers cast them to an enum or compare them with 1, so the list's order
    // carries meaning. The group is handed back through `gruppe` for setting the state later.
    QWidget* _knopfGruppe(const QString& name, const QList<std::pair<QString, QString>>& knoepfe,
                          std::function<void(int)> gewaehlt, QButtonGroup*& gruppe) {
        auto* rahmen = new QWidget(this);
        rahmen->setObjectName(name);
        auto* reihe = new QHBoxLayout(rahmen);
        reihe->setContentsMargins(0, 0, 0, 0);
        gruppe = new QButtonGroup(rahmen);
        for (int i = 0; i < knoepfe.size(); ++i) {
            auto* k = new QToolButton(rahmen);
            k->setObjectName(name + u'_' + knoepfe[i].first);
            k->setText(knoepfe[i].second);
            k->setCheckable(true);
            gruppe->addButton(k, i);
            reihe->addWidget(k);
        }
        reihe->addStretch();
        // idClicked answers to the user's clicks and not to setChecked(), so _aktualisieren() can
        // set the buttons without calling itself through the handler.
        connect(gruppe, &QButtonGroup::idClicked, this, std::move(gewaehlt));
        return rahmen;
    }

    // _aktualisieren() touches widgets from all over the form, so nothing may trigger it before
    // they exist. Text fields and check boxes therefore get their first value before they are
    // connected, while combos and button groups use signals that only the user's action sends.
    void _bauen(const QString& zoomText) {
        auto* einstellungen = new QWidget;
        auto* spalte = new QVBoxLayout(einstellungen);
        auto* form = new QFormLayout;
        spalte->addLayout(form);

        auto* druckerReihe = new QHBoxLayout;
        _druckerWahl = new QComboBox(this);
        _druckerWahl->setObjectName(QStringLiteral("druck_drucker"));
        _druckerWahl->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        _druckerWahl->setMinimumContentsLength(14);
        connect(_druckerWahl, &QComboBox::activated, this, [this](int i) {
            // The item's text may be shortened for the list; the name is its data.
            _drucker = _druckerWahl->itemData(i).toString();
            _papierLaden();
            _aktualisieren();
        });
        _eigenschaften = new QToolButton(this);
        _eigenschaften->setObjectName(QStringLiteral("druck_eigenschaften"));
        _eigenschaften->setIcon(symbole::icon(Symbol::einstellungen, palette().color(QPalette::ButtonText)));
        _eigenschaften->setToolTip(sprache::tr("Druckereigenschaften (Papier, Fach, Duplex …)"));
        connect(_eigenschaften, &QToolButton::clicked, this, [this] { _eigenschaftenZeigen(); });
        druckerReihe->addWidget(_druckerWahl, 1);
        druckerReihe->addWidget(_eigenschaften);
        form->addRow(sprache::tr("Drucker"), druckerReihe);

        _kopien = new QLineEdit(QStringLiteral("1"), this);
        _kopien->setObjectName(QStringLiteral("druck_kopien"));
        _kopien->setFixedWidth(90);
        // Lets in digits and the empty text; range and fallback are the business of zahlAus().
        _kopien->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), _kopien));
        connect(_kopien, &QLineEdit::textChanged, this, [this] { _aktualisieren(); });
        _reihe(form, sprache::tr("Exemplare"), _kopien);
        _sortieren = new QCheckBox(sprache::tr("Sortieren"), this);
        _sortieren->setObjectName(QStringLiteral("druck_sortieren"));
        _sortieren->setChecked(true);
        connect(_sortieren, &QCheckBox::toggled, this, [this] { _aktualisieren(); });
        form->addRow(QString(), _sortieren);
        _duplexWahl = new QComboBox(this);
        _duplexWahl->addItems({sprache::tr("Einseitig"), sprache::tr("Beidseitig, lange Seite"),
                               sprache::tr("Beidseitig, kurze Seite")});
        connect(_duplexWahl, &QComboBox::activated, this, [this](int i) {
            // The cast relies on the items standing in the enum's order. From here on the user's
            // choice outranks the printer's setting.
            _duplex = static_cast<DruckDuplex>(i);
            _aktualisieren();
        });
        _reihe(form, sprache::tr("Beidseitig"), _duplexWahl);

        auto* seitenTitel = new QLabel(sprache::tr("Seiten"), this);
        QFont fett = seitenTitel->font();
        fett.setBold(true);
        seitenTitel->setFont(fett);
        spalte->addWidget(seitenTitel);
        auto* umfang = new QButtonGroup(this);
        _alle = new QRadioButton(sprache::tr("Alle ({0})", {_seitenzahl()}), this);
        _alle->setObjectName(QStringLiteral("druck_alle"));
        _alle->setChecked(true);
        _aktuelle = new QRadioButton(sprache::tr("Aktuelle Seite ({0})", {_seite + 1}), this);
        _aktuelle->setObjectName(QStringLiteral("druck_aktuelle"));
        _bereichWahl = new QRadioButton(this);
        _bereichWahl->setObjectName(QStringLiteral("druck_bereich_wahl"));
        umfang->addButton(_alle, int(Umfang::alle));
        umfang->addButton(_aktuelle, int(Umfang::aktuelle));
        umfang->addButton(_bereichWahl, int(Umfang::bereich));
        connect(umfang, &QButtonGroup::idClicked, this, [this](int id) { _umfangSetzen(Umfang(id)); });
        _bereich = new QLineEdit(this);
        _bereich->setObjectName(QStringLiteral("druck_bereich"));
        _bereich->setPlaceholderText(sprache::tr("z. B. 1-3, 5"));
        // textEdited reports typing only. Checking the radio button by code sends no idClicked, so
        // the scope has to be set explicitly.
        connect(_bereich, &QLineEdit::textEdited, this, [this] {
            _bereichWahl->setChecked(true);
            _umfangSetzen(Umfang::bereich);
        });
        // Entering the field is enough to choose the range, see eventFilter().
        _bereich->installEventFilter(this);
        _bereichFehler = new QLabel(this);
        _bereichFehler->setWordWrap(true);
        _bereichFehler->setStyleSheet(QStringLiteral("color: #c62828;"));
        spalte->addWidget(_alle);
        spalte->addWidget(_aktuelle);
        auto* bereichReihe = new QHBoxLayout;
        bereichReihe->addWidget(_bereichWahl);
        bereichReihe->addWidget(_bereich, 1);
        spalte->addLayout(bereichReihe);
        spalte->addWidget(_bereichFehler);
        QButtonGroup* teilmenge = nullptr;
        spalte->addWidget(_knopfGruppe(QStringLiteral("druck_teilmenge"),
                                       {{QStringLiteral("alle"), sprache::tr("Alle")},
                                        {QStringLiteral("ungerade"), sprache::tr("Ungerade")},
                                        {QStringLiteral("gerade"), sprache::tr("Gerade")}},
                                       [this](int i) {
                                           // The button order above has to match the order of
                                           // DruckTeilmenge.
                                           _teilmenge = static_cast<DruckTeilmenge>(i);
                                           // Another selection means other sheets, so the preview
                                           // starts again at the first.
                                           _blattNr = 0;
                                           _aktualisieren();
                                       },
                                       teilmenge));
        teilmenge->button(0)->setChecked(true);
        _umgekehrt = new QCheckBox(sprache::tr("Reihenfolge umkehren"), this);
        _umgekehrt->setObjectName(QStringLiteral("druck_umgekehrt"));
        connect(_umgekehrt, &QCheckBox::toggled, this, [this] {
            _blattNr = 0;
            _aktualisieren();
        });
        spalte->addWidget(_umgekehrt);

        auto* form2 = new QFormLayout;
        spalte->addLayout(form2);
        _skalierungWahl = new QComboBox(this);
        _skalierungWahl->setObjectName(QStringLiteral("druck_skalierung"));
        // The item order has to match DruckSkalierung, because index and enum value are cast into
        // each other in both directions.
        _skalierungWahl->addItems({sprache::tr("An Blatt anpassen"), sprache::tr("Nur zu große Seiten verkleinern"),
                                   sprache::tr("Tatsächliche Größe (100 %)"), sprache::tr("Eigener Zoom"),
                                   sprache::tr("Mehrere Seiten pro Blatt"), sprache::tr("Broschüre"),
                                   sprache::tr("Kacheln (Poster, 10 mm Überlappung)")});
        _skalierungWahl->setCurrentIndex(int(_skalierung));
        connect(_skalierungWahl, &QComboBox::activated, this,
                [this](int i) { _skalierungWaehlen(static_cast<DruckSkalierung>(i)); });
        form2->addRow(sprache::tr("Seitenanpassung"), _skalierungWahl);
        _zoom = new QLineEdit(zoomText, this);
        _zoom->setObjectName(QStringLiteral("druck_zoom"));
        _zoom->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), _zoom));
        connect(_zoom, &QLineEdit::textChanged, this, [this] { _aktualisieren(); });
        _zoomReihe = new QWidget(this);
        auto* zoomLayout = new QHBoxLayout(_zoomReihe);
        zoomLayout->setContentsMargins(0, 0, 0, 0);
        zoomLayout->addWidget(new QLabel(sprache::tr("Vergrößerung"), _zoomReihe));
        zoomLayout->addWidget(_zoom);
        zoomLayout->addWidget(new QLabel(QStringLiteral("%"), _zoomReihe));
        form2->addRow(_zoomReihe);
        _proBlattWahl = new QComboBox(this);
        _proBlattWahl->setObjectName(QStringLiteral("druck_pro_blatt"));
        for (int n : {2, 4, 6, 9, 16})
            _proBlattWahl->addItem(QString::number(n), n);
        // findData() gives -1 for a number that is not listed; the first entry is shown then.
        _proBlattWahl->setCurrentIndex(std::max(0, _proBlattWahl->findData(_proBlatt)));
        connect(_proBlattWahl, &QComboBox::activated, this,
                [this](int i) { _proBlattWaehlen(_proBlattWahl->itemData(i).toInt()); });
        _proBlattReihe = new QWidget(this);
        auto* proLayout = new QHBoxLayout(_proBlattReihe);
        proLayout->setContentsMargins(0, 0, 0, 0);
        proLayout->addWidget(new QLabel(sprache::tr("Seiten pro Blatt"), _proBlattReihe));
        proLayout->addWidget(_proBlattWahl, 1);
        form2->addRow(_proBlattReihe);
        _broschuereHinweis = new QLabel(
            sprache::tr(
                "Zwei Seiten je Blattseite, beidseitig über die kurze Seite drucken, dann in der Mitte falten."),
            this);
        _broschuereHinweis->setWordWrap(true);
        spalte->addWidget(_broschuereHinweis);
        _drehenBox = new QCheckBox(sprache::tr("Seiten automatisch drehen"), this);
        _drehenBox->setObjectName(QStringLiteral("druck_drehen"));
        _drehenBox->setChecked(_drehen);
        connect(_drehenBox, &QCheckBox::toggled, this, [this](bool an) {
            _drehen = an;
            _aktualisieren();
        });
        spalte->addWidget(_drehenBox);
        _zentrierenBox = new QCheckBox(sprache::tr("Seiten automatisch zentrieren"), this);
        _zentrierenBox->setObjectName(QStringLiteral("druck_zentrieren"));
        _zentrierenBox->setChecked(_zentrieren);
        connect(_zentrierenBox, &QCheckBox::toggled, this, [this](bool an) {
            _zentrieren = an;
            _aktualisieren();
        });
        spalte->addWidget(_zentrierenBox);
        spalte->addWidget(_knopfGruppe(
            QStringLiteral("druck_ausrichtung"),
            {{QStringLiteral("hoch"), sprache::tr("Hoch")}, {QStringLiteral("quer"), sprache::tr("Quer")}},
            [this](int i) { _ausrichtung(i == 1); }, _ausrichtungKnoepfe));
        spalte->addWidget(_knopfGruppe(
            QStringLiteral("druck_farbe"),
            {{QStringLiteral("farbe"), sprache::tr("Farbe")}, {QStringLiteral("grau"), sprache::tr("Graustufen")}},
            [this](int i) {
                _grau = i == 1;
                // A click makes the colour choice the user's own, so a later change of printer
                // does not take grey back.
                _grauVomDrucker = false;
                _aktualisieren();
            },
            _farbKnoepfe));
        auto* form3 = new QFormLayout;
        spalte->addLayout(form3);
        _anmerkungenWahl = new QComboBox(this);
        _anmerkungenWahl->setObjectName(QStringLiteral("druck_anmerkungen"));
        _anmerkungenWahl->addItems({sprache::tr("Dokument und Anmerkungen"),
                                    sprache::tr("Dokument und Anmerkungen, ohne Formularfelder"),
                                    sprache::tr("Nur Dokument")});
        _anmerkungenWahl->setCurrentIndex(int(_anmerkungen));
        connect(_anmerkungenWahl, &QComboBox::activated, this, [this](int i) {
            _anmerkungen = static_cast<DruckAnmerkungen>(i);
            _aktualisieren();
        });
        form3->addRow(sprache::tr("Drucken"), _anmerkungenWahl);
        spalte->addStretch();

        // The settings fit their column: long items shorten, nothing scrolls
        // sideways.
        for (QComboBox* c : einstellungen->findChildren<QComboBox*>()) {
            c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            c->setMinimumContentsLength(8);
        }
        auto* rollen = new QScrollArea(this);
        rollen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        rollen->setWidgetResizable(true);
        rollen->setFrameShape(QFrame::NoFrame);
        rollen->setWidget(einstellungen);

        _vorschau = new BlattAnsicht(this, _dokument);
        auto* vorschauSpalte = new QVBoxLayout;
        vorschauSpalte->addWidget(_vorschau, 1);
        auto* navigation = new QHBoxLayout;
        _blaetter = new QLabel(this);
        _blaetter->setObjectName(QStringLiteral("druck_blaetter"));
        _zurueck = new QToolButton(this);
        _zurueck->setObjectName(QStringLiteral("druck_blatt_zurueck"));
        _zurueck->setIcon(symbole::icon(Symbol::pfeilLinks, palette().color(QPalette::ButtonText)));
        _zurueck->setToolTip(sprache::tr("Vorheriges Blatt"));
        connect(_zurueck, &QToolButton::clicked, this, [this] {
            // May run past the end here; _aktualisieren() clamps the number before it is used.
            --_blattNr;
            _aktualisieren();
        });
        _blattText = new QLabel(this);
        _blattText->setObjectName(QStringLiteral("druck_blatt_text"));
        _vor = new QToolButton(this);
        _vor->setObjectName(QStringLiteral("druck_blatt_vor"));
        _vor->setIcon(symbole::icon(Symbol::pfeilRechts, palette().color(QPalette::ButtonText)));
        _vor->setToolTip(sprache::tr("Nächstes Blatt"));
        connect(_vor, &QToolButton::clicked, this, [this] {
            ++_blattNr;
            _aktualisieren();
        });
        navigation->addWidget(_blaetter);
        navigation->addStretch();
        navigation->addWidget(_zurueck);
        navigation->addWidget(_blattText);
        navigation->addWidget(_vor);
        vorschauSpalte->addLayout(navigation);

        // From 760 pixels of window width the preview stands beside the settings, below that under
        // them with a fixed height. Without a parent the wide form is used.
        const bool breit = !parentWidget() || parentWidget()->window()->width() >= 760;
        auto* inhalt = new QBoxLayout(breit ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        if (breit)
            rollen->setFixedWidth(340);
        else
            _vorschau->setFixedHeight(260);
        inhalt->addWidget(rollen);
        inhalt->addLayout(vorschauSpalte, 1);

        auto* fuss = new QHBoxLayout;
        fuss->addStretch();
        auto* abbrechen = new QPushButton(sprache::tr("Abbrechen"), this);
        abbrechen->setObjectName(QStringLiteral("druck_abbrechen"));
        connect(abbrechen, &QPushButton::clicked, this, &QDialog::reject);
        _starten = new QPushButton(sprache::tr("Drucken"), this);
        _starten->setObjectName(QStringLiteral("druck_starten"));
        _starten->setDefault(true);
        // Goes through _druckenGedrueckt() instead of accept(), so the choices are remembered
        // before the dialog closes.
        connect(_starten, &QPushButton::clicked, this, [this] { _druckenGedrueckt(); });
        fuss->addWidget(abbrechen);
        fuss->addWidget(_starten);

        auto* ganz = new QVBoxLayout(this);
        ganz->addLayout(inhalt, 1);
        ganz->addLayout(fuss);
        resize(breit ? QSize(900, 600) : QSize(420, 680));
    }

    // Focus in the range field selects the range scope. The check of `_umfang` keeps a return to
    // the field from throwing the preview back to the first sheet. The event is passed on, so the
    // field still handles its focus itself.
    bool eventFilter(QObject* objekt, QEvent* ereignis) override {
        if (objekt == _bereich && ereignis->type() == QEvent::FocusIn && _umfang != Umfang::bereich) {
            _bereichWahl->setChecked(true);
            _umfangSetzen(Umfang::bereich);
        }
        return QDialog::eventFilter(objekt, ereignis);
    }

    void _umfangSetzen(Umfang u) {
        _umfang = u;
        _blattNr = 0;
        _aktualisieren();
    }

    // Turns the paper only when the change crosses between settings that need it turned and those
    // that do not, so an orientation set by hand survives a change from fitting to zoom. A
    // portrait document goes to landscape with the booklet and back to portrait with fitting.
    void _skalierungWaehlen(DruckSkalierung neu) {
        const bool vorher = drehtPapier(_skalierung, _proBlatt);
        const bool nachher = drehtPapier(neu, _proBlatt);
        _skalierung = neu;
        _blattNr = 0;
        // The sheets are folded in the middle, so the back has to be turned over the short side to
        // stand the right way up.
        if (neu == DruckSkalierung::broschuere)
            _duplex = DruckDuplex::kurzeSeite;
        if (vorher != nachher) {
            // _ausrichtung() refreshes the dialog itself, hence the return.
            _ausrichtung(nachher ? !_ersteQuer() : _ersteQuer());
            return;
        }
        _aktualisieren();
    }

    // Going from 2 to 4 pages turns the paper, from 2 to 6 leaves it. The turn starts from the
    // current orientation and not from the first page, so a choice made by hand is carried along.
    void _proBlattWaehlen(int n) {
        const bool vorher = _proBlatt == 2 || _proBlatt == 6;
        const bool nachher = n == 2 || n == 6;
        _proBlatt = n;
        _blattNr = 0;
        if (vorher != nachher) {
            _ausrichtung(!_quer);
            return;
        }
        _aktualisieren();
    }

    // The paper's measures are queried per orientation, so a change needs a new question to the
    // printer. The refresh runs at once as well, so the buttons do not wait for that answer.
    void _ausrichtung(bool quer) {
        if (quer != _quer) {
            _quer = quer;
            _papierLaden();
        }
        _aktualisieren();
    }

    void _druckerLaden() {
        // Becomes null once the dialog is deleted, and is checked before the first access to a
        // member.
        QPointer<DruckDialog> selbst(this);
        zukunft::wennFertig(this, Drucker::druckerListe(), [this, selbst](QFuture<DruckerListe> f) {
            if (!selbst)
                return;
            try {
                const DruckerListe liste = f.result();
                _druckerNamen = liste.liste;
                // Prefers the printer of the last job, then the system's standard, then the first
                // in the list; names that are no longer listed are passed over.
                const std::optional<QString>& zuletzt = letzte().drucker;
                if (zuletzt && liste.liste.contains(*zuletzt))
                    _drucker = *zuletzt;
                else if (liste.liste.contains(liste.standard))
                    _drucker = liste.standard;
                else if (!liste.liste.isEmpty())
                    _drucker = liste.liste.first();
                // Refilling the combo sends no `activated`, so the printer chosen above is not
                // overwritten.
                _druckerWahl->clear();
                for (const QString& name : _druckerNamen)
                    _druckerWahl->addItem(fontMetrics().elidedText(name, Qt::ElideRight, 260), name);
                if (_drucker)
                    _druckerWahl->setCurrentIndex(int(_druckerNamen.indexOf(*_drucker)));
                else
                    _hinweis = sprache::tr("Kein Drucker eingerichtet");
            } catch (const Fehler& fehler) {
                _hinweis = sprache::tr("Drucker: {0}", {fehler.text()});
            } catch (const std::exception& fehler) {
                _hinweis = sprache::tr("Drucker: {0}", {QString::fromUtf8(fehler.what())});
            }
            // No question about paper follows without a printer, so the loading state has to end
            // here.
            if (!_drucker) {
                _laedt = false;
                _aktualisieren();
                return;
            }
            // Loading ends only with the paper's answer; until then the preview says that printers
            // are being looked for.
            _papierLaden([this] { _laedt = false; });
        });
    }

    // Asks for the paper of the current printer in the current orientation. `danach` runs on each
    // way out, also after an error or an outdated answer, so a caller can end its waiting state in
    // it.
    void _papierLaden(std::function<void()> danach = {}) {
        if (!_drucker) {
            if (danach)
                danach();
            return;
        }
        const QString name = *_drucker;
        // Numbers the questions: if the user changes printer twice and the answer to question 3
        // arrives after that to question 4, it no longer matches and is dropped.
        const quint64 nummer = ++_papierAnfrage;
        zukunft::wennFertig(this, Drucker::papier(name, _quer),
                            [this, name, nummer, danach](QFuture<std::optional<DruckerPapier>> f) {
                                // Only the answer of the newest question counts.
                                if (nummer == _papierAnfrage) {
                                    // Stays empty when the query fails, which below counts as a
                                    // printer that cannot be reached.
                                    std::optional<DruckerPapier> papier;
                                    try {
                                        papier = f.result();
                                    } catch (...) {
                                    }
                                    // An empty answer replaces the old paper too, which disables
                                    // printing.
                                    _papier = papier;
                                    // A printer without colour prints grey
                                    // whatever is asked: the choice says so.
                                    // Grey set for that printer goes with
                                    // it; grey the user chose stays.
                                    if (papier && papier->farbe == false) {
                                        // The flag is set only if colour was chosen until now.
                                        // Grey chosen by the user leaves it unset, so a later
                                        // colour printer does not switch back.
                                        if (!_grau)
                                            _grauVomDrucker = true;
                                        _grau = true;
                                    } else if (_grauVomDrucker) {
                                        _grau = false;
                                        _grauVomDrucker = false;
                                    }
                                    _hinweis = papier ? QString()
                                                      : sprache::tr("Drucker „{0}“ ist nicht erreichbar", {name});
                                }
                                // Before the refresh, so that it already sees the state `danach`
                                // leaves, such as the end of loading.
                                if (danach)
                                    danach();
                                _aktualisieren();
                            });
    }

    void _eigenschaftenZeigen() {
        if (!_drucker)
            return;
        zukunft::wennFertig(this, Drucker::eigenschaften(*_drucker), [this](QFuture<bool> f) {
            bool ja = false;
            try {
                ja = f.result();
            } catch (...) {
                return;  // the dialog stays as it was
            }
            if (!ja)
                return;
            // After confirmed properties the printer's own two-sided setting counts again, so an
            // earlier choice in the dialog is dropped. The paper is asked for anew because its
            // size may have changed.
            _duplex.reset();
            _papierLaden();
        });
    }

    void _druckenGedrueckt() {
        // Nothing is remembered and nothing is accepted while no printable job exists.
        if (!_starten->isEnabled())
            return;
        // Only this path writes the remembered choices; cancelling leaves them as they were.
        Letzte& l = letzte();
        l.drucker = _drucker;
        l.skalierung = _skalierung;
        // What the user chose, not what the printer forced.
        l.grau = _grau && !_grauVomDrucker;
        // The clamped number is stored, so an empty field is remembered as 100.
        l.zoom = _zoomWert();
        l.proBlatt = _proBlatt;
        l.drehen = _drehen;
        l.zentrieren = _zentrieren;
        l.anmerkungen = _anmerkungen;
        accept();
    }

    // Recomputes everything that depends on the settings: selection, job, sheets, the state of the
    // controls, preview and print button. Handlers call it after each change. It may set controls
    // itself because the signals connected to those do not answer to changes made by code.
    void _aktualisieren() {
        const auto [fehler, seiten] = _auswahl();
        const DruckAuftrag job = _auftrag(seiten);
        QList<DruckBlatt> blaetter;
        QList<DruckBlatt> vorschau;
        QString grund;
        if (_papier && !seiten.isEmpty()) {
            try {
                // Lays the job out twice: `blaetter` for the job as asked, which gives the paper
                // count, and `vorschau` with a single copy, so that paging does not repeat the
                // same sheets for further copies.
                blaetter = job.blaetter(_groessen, *_papier);
                DruckAuftrag einmal = job;
                einmal.drucker.clear();
                einmal.exemplare = 1;
                einmal.sortieren = true;
                einmal.quer = false;
                einmal.grau = false;
                einmal.duplex.reset();
                einmal.anmerkungen = DruckAnmerkungen::mitFeldern;
                vorschau = einmal.blaetter(_groessen, *_papier);
            } catch (const Fehler& f) {
                // A layout that fails leaves both lists empty; the reason goes to the preview and
                // printing is disabled.
                grund = f.text();
                blaetter.clear();
                vorschau.clear();
            }
        }
        const DruckDuplex wirksam = _wirksam();
        const int papiere = papierBlaetterZaehlen(blaetter, wirksam != DruckDuplex::aus);
        // Catches the paging buttons as well as settings that leave fewer sheets: index 4 becomes
        // 1 when only two remain.
        _blattNr = vorschau.isEmpty() ? 0 : std::clamp<int>(_blattNr, 0, int(vorschau.size()) - 1);

        _eigenschaften->setEnabled(_drucker.has_value());
        // Collating makes a difference only from two copies on.
        _sortieren->setEnabled(_exemplare() >= 2);
        // The name carries the value in effect, so it can be read from outside.
        _duplexWahl->setObjectName(QStringLiteral("druck_duplex_") + QLatin1String(duplexName(wirksam)));
        // Shows the setting in effect, even if it is only the printer's. This sends no
        // `activated`, so `_duplex` stays empty until the user chooses.
        _duplexWahl->setCurrentIndex(int(wirksam));
        _bereichWahl->setChecked(_umfang == Umfang::bereich);
        // An error in the typed range stands under its field; for the other scopes the message
        // appears only in the preview.
        _bereichFehler->setText(_umfang == Umfang::bereich ? fehler : QString());
        _bereichFehler->setVisible(!_bereichFehler->text().isEmpty());
        _zoomReihe->setVisible(_skalierung == DruckSkalierung::zoom);
        _proBlattReihe->setVisible(_skalierung == DruckSkalierung::mehrere);
        _broschuereHinweis->setVisible(_skalierung == DruckSkalierung::broschuere);
        _drehenBox->setVisible(_skalierung != DruckSkalierung::kacheln);
        // Relies on the enum's order: the values up to `zoom` are the first four entries of the
        // combo, and the several pages, booklet and tiles after them have no centring choice.
        _zentrierenBox->setVisible(int(_skalierung) <= int(DruckSkalierung::zoom));
        // Written back because a change of scaling can turn the paper without a click on these
        // buttons.
        _ausrichtungKnoepfe->button(_quer ? 1 : 0)->setChecked(true);
        _farbKnoepfe->button(_grau ? 1 : 0)->setChecked(true);

        // Explains why there is no sheet, the most basic cause first: still loading, trouble with
        // the printer, a failed layout, then an empty or unreadable selection. It stays empty when
        // a sheet can be shown.
        QString hinweis;
        if (!_papier || vorschau.isEmpty()) {
            if (_laedt)
                hinweis = sprache::tr("Drucker werden gesucht …");
            else if (!_hinweis.isEmpty())
                hinweis = _hinweis;
            else if (!grund.isEmpty())
                hinweis = grund;
            else
                hinweis = fehler;
        }
        _vorschau->zeigen(_quellSeiten, vorschau.isEmpty() ? DruckBlatt{} : vorschau[_blattNr], _papier, _grau,
                          _anmerkungen, hinweis);
        _zurueck->setEnabled(_blattNr >= 1);
        _vor->setEnabled(_blattNr + 1 < vorschau.size());
        _blattText->setText(vorschau.isEmpty()
                                ? sprache::tr("Keine Seite")
                                : sprache::tr("Blatt {0} von {1}", {_blattNr + 1, int(vorschau.size())}) +
                                      _seitenText(vorschau[_blattNr]));
        _blaetter->setVisible(papiere > 0);
        _blaetter->setText(papiere == 1 ? sprache::tr("1 Blatt") : sprache::tr("{0} Blätter", {papiere}));
        // A known paper and chosen pages are not enough: a layout that failed has emptied
        // `blaetter`.
        _starten->setEnabled(!_laedt && _papier && _drucker && !seiten.isEmpty() && !blaetter.isEmpty());
    }

    // Names the pages on a sheet, counted from 1 and each once: the indices 0 and 1 give "Seiten
    // 1, 2". A sheet without placements is called empty.
    static QString _seitenText(const DruckBlatt& blatt) {
        QStringList nummern;
        for (const DruckPlatz& p : blatt) {
            const QString n = QString::number(p.seite + 1);
            if (!nummern.contains(n))
                nummern << n;
        }
        const QString trenner = QStringLiteral(" · ");
        if (nummern.isEmpty())
            return trenner + sprache::tr("leer");
        if (nummern.size() == 1)
            return trenner + sprache::tr("Seite {0}", {nummern.first()});
        return trenner + sprache::tr("Seiten {0}", {nummern.join(QStringLiteral(", "))});
    }

    std::shared_ptr<AnsichtDokument> _dokument;
    // Counts from 0; the label adds 1.
    int _seite = 0;
    QList<Seitengroesse> _groessen;
    QList<QuellSeitePtr> _quellSeiten;

    QStringList _druckerNamen;
    // Empty until the list has arrived, and afterwards if there is no printer to choose.
    std::optional<QString> _drucker;
    // Empty before the first answer and after a failed one. While a new question runs, the
    // previous measures stay.
    std::optional<DruckerPapier> _papier;
    quint64 _papierAnfrage = 0;
    bool _laedt = true;
    // Message about printers and paper only; reasons from the layout or the selection are worked
    // out anew at each refresh.
    QString _hinweis;
    Umfang _umfang = Umfang::alle;
    DruckTeilmenge _teilmenge = DruckTeilmenge::alle;
    DruckSkalierung _skalierung;
    int _proBlatt = 2;
    bool _drehen = true;
    bool _zentrieren = true;
    DruckAnmerkungen _anmerkungen;
    bool _quer = false;
    bool _grau = false;
    // Grey was set because the printer has no colour, not by the user.
    bool _grauVomDrucker = false;
    // Empty means that the user chose nothing and the printer's setting applies.
    std::optional<DruckDuplex> _duplex;
    // Zero-based index into the single-copy sheets; handlers may leave it out of range until
    // _aktualisieren() clamps it.
    int _blattNr = 0;

    QComboBox* _druckerWahl = nullptr;
    QToolButton* _eigenschaften = nullptr;
    QLineEdit* _kopien = nullptr;
    QCheckBox* _sortieren = nullptr;
    QComboBox* _duplexWahl = nullptr;
    QRadioButton* _alle = nullptr;
    QRadioButton* _aktuelle = nullptr;
    QRadioButton* _bereichWahl = nullptr;
    QLineEdit* _bereich = nullptr;
    QLabel* _bereichFehler = nullptr;
    QCheckBox* _umgekehrt = nullptr;
    QComboBox* _skalierungWahl = nullptr;
    QWidget* _zoomReihe = nullptr;
    QLineEdit* _zoom = nullptr;
    QWidget* _proBlattReihe = nullptr;
    QComboBox* _proBlattWahl = nullptr;
    QLabel* _broschuereHinweis = nullptr;
    QCheckBox* _drehenBox = nullptr;
    QCheckBox* _zentrierenBox = nullptr;
    QButtonGroup* _ausrichtungKnoepfe = nullptr;
    QButtonGroup* _farbKnoepfe = nullptr;
    QComboBox* _anmerkungenWahl = nullptr;
    BlattAnsicht* _vorschau = nullptr;
    QLabel* _blaetter = nullptr;
    QToolButton* _zurueck = nullptr;
    QLabel* _blattText = nullptr;
    QToolButton* _vor = nullptr;
    QPushButton* _starten = nullptr;
};

}  // namespace

QFuture<std::optional<DruckAuftrag>> druckDialog(QWidget* kontext, int seite,
                                                 std::shared_ptr<AnsichtDokument> dokument) {
    auto* dialog = new DruckDialog(kontext ? kontext->window() : nullptr, seite, std::move(dokument));
    auto versprechen = std::make_shared<QPromise<std::optional<DruckAuftrag>>>();
    versprechen->start();
    // The job is read while `finished` is being delivered, when the dialog and its controls still
    // exist; deletion on close happens later in the event loop.
    QObject::connect(dialog, &QDialog::finished, dialog, [versprechen, dialog](int ergebnis) {
        versprechen->addResult(ergebnis == QDialog::Accepted ? std::optional(dialog->auftrag()) : std::nullopt);
        versprechen->finish();
    });
    dialog->open();
    return versprechen->future();
}

// Two-sided printing puts two sheet sides on one paper and an odd last side still takes a whole
// one: 5 sides need 3 papers, or 5 when printed one-sided.
int papierBlaetterZaehlen(const QList<DruckBlatt>& blaetter, bool beidseitig) {
    const int n = static_cast<int>(blaetter.size());
    return beidseitig ? (n + 1) / 2 : n;
}

// Puts the defaults back, so the next dialog starts as it does in a newly started program. A
// dialog already open keeps its own copies.
void _vergessen() { letzte() = Letzte{}; }

}  // namespace velmor::druck_dialog
