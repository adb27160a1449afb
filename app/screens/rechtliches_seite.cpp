/*
 * Shows the maker's legal notice and privacy statement as two tabs of centred text, and a second
 * page that lists the components beside the licence of the selected one. Both constructors build
 * their widgets without wording and end with _aktualisieren(), which fills in the translated
 * strings and runs again on a LanguageChange event, so an open page follows the interface
 * language. On the legal page html() turns the sections into markup and TextSpalte then sets the
 * margins, in that order, because setHtml() replaces the document. On the licence page a change of
 * row leads to _zeigeText().
 */
#include "screens/rechtliches_seite.h"

#include "l10n/sprache.h"
#include "plattform/lizenzen.h"
#include "widgets/navigator.h"
#include "widgets/titelleiste.h"

#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextFrame>
#include <QVBoxLayout>

namespace velmor {

namespace {

// A read-only text whose column is at most `maxBreite` wide and centred;
// the whole text can be selected and copied at once.
class TextSpalte : public QTextBrowser {
public:
    explicit TextSpalte(QWidget* parent) : QTextBrowser(parent) {
        setFrameShape(QFrame::NoFrame);
        setOpenExternalLinks(false);
        setOpenLinks(false);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QTextBrowser::resizeEvent(e);
        raender();
    }

public:
    // Half of the width beyond 720 pixels goes to each side, but never less than 24: a viewport of
    // 1000 leaves 280 and gives 140, one of 600 leaves -120 and gives 24.
    void raender() {
        constexpr int maxBreite = 720;
        const int frei = viewport()->width() - maxBreite;
        const qreal seite = qMax(24, frei / 2);
        QTextFrameFormat f = document()->rootFrame()->frameFormat();
        // Setting the frame format lays the text out again, which may show or hide the scroll bar
        // and so resize the viewport; stopping when nothing changes ends that round. The top
        // margin is compared too, since a new document's left margin could match by chance.
        if (f.leftMargin() == seite && f.topMargin() == 28)
            return;
        f.setLeftMargin(seite);
        f.setRightMargin(seite);
        f.setTopMargin(28);
        f.setBottomMargin(40);
        document()->rootFrame()->setFrameFormat(f);
    }
};

// `code` is the interface language, not that of `abschnitte`: with "fr" the sections are English
// while the date reads "1er novembre 2026". Every inserted text is escaped, so an & or < in it
// shows as written.
QString html(const QString& titel, const RechtsText& abschnitte, const QString& code) {
    QString h;
    h += QStringLiteral("<h1 style='font-size:26pt; font-weight:400; margin:0'>%1</h1>").arg(titel.toHtmlEscaped());
    h += QStringLiteral("<p style='margin-top:6px; color:#7a8088'>%1</p>")
             .arg(sprache::tr("Velmor PDF · Stand {0}", {rechtstexte::stand(code)}).toHtmlEscaped());
    // The texts name the licence button as it reads.
    const QString lizenzen = sprache::tr("Lizenzen");
    for (const RechtsAbschnitt& a : abschnitte) {
        h += QStringLiteral("<h3 style='font-size:14pt; font-weight:500; margin-top:20px; margin-bottom:0'>%1</h3>")
                 .arg(a.titel.toHtmlEscaped());
        // Taken by value, because the placeholder is replaced in place and the sections are shared
        // constants. Replacing before escaping lets the button's text be escaped with the rest.
        for (QString absatz : a.absaetze) {
            absatz.replace(QStringLiteral("{lizenzen}"), lizenzen);
            const bool punkt = absatz.startsWith(QStringLiteral("• "));
            // The bullet character stays in the text; the paragraph is only indented by 8 pixels.
            // The paragraph is inserted last, so a %1 inside it is not taken for a place marker.
            h += QStringLiteral("<p style='margin-top:6px; margin-bottom:0; margin-left:%1px'>%2</p>")
                     .arg(punkt ? 8 : 0)
                     .arg(absatz.toHtmlEscaped());
        }
    }
    return h;
}

}  // namespace

RechtlichesSeite::RechtlichesSeite(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("rechtliches_seite"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* leiste = _leiste = new Titelleiste(QStringLiteral("rechtliches_zurueck"), this);
    _lizenzen = new QPushButton(leiste);
    _lizenzen->setObjectName(QStringLiteral("lizenzen"));
    _lizenzen->setProperty("betonung", QStringLiteral("text"));
    leiste->aktionHinzufuegen(_lizenzen);
    layout->addWidget(leiste);
    // The navigator is looked up at the click, because the page is built before it is pushed;
    // without one the click does nothing.
    connect(leiste, &Titelleiste::zurueck, this, [this] {
        if (Navigator* n = Navigator::von(this))
            n->pop(this);
    });
    connect(_lizenzen, &QPushButton::clicked, this, [this] {
        if (Navigator* n = Navigator::von(this))
            n->push(new LizenzenSeite);
    });

    _tabs = new QTabWidget(this);
    _tabs->setObjectName(QStringLiteral("rechtliches_tabs"));
    _tabs->setDocumentMode(true);
    _impressum = new TextSpalte(_tabs);
    _impressum->setObjectName(QStringLiteral("impressum_text"));
    _datenschutz = new TextSpalte(_tabs);
    _datenschutz->setObjectName(QStringLiteral("datenschutz_text"));
    // _aktualisieren() names the tabs by index, so the notice must stay first and the statement
    // second.
    _tabs->addTab(_impressum, QString());
    _tabs->addTab(_datenschutz, QString());
    layout->addWidget(_tabs, 1);
    _aktualisieren();
}

// Without a navigator no page is created and the future is already finished, so a caller waiting
// for it goes on at once.
QFuture<void> RechtlichesSeite::zeigen(QWidget* kontext) {
    Navigator* n = Navigator::von(kontext);
    if (!n)
        return QtFuture::makeReadyFuture();
    return n->push(new RechtlichesSeite);
}

void RechtlichesSeite::changeEvent(QEvent* ereignis) {
    if (ereignis->type() == QEvent::LanguageChange)
        _aktualisieren();
    QWidget::changeEvent(ereignis);
}

void RechtlichesSeite::_aktualisieren() {
    const QString code = Sprache::aktiv();
    _leiste->setzeTitel(sprache::tr("Rechtliches"));
    _leiste->setzeZurueckHinweis(sprache::tr("Zurück"));
    _lizenzen->setText(sprache::tr("Lizenzen"));
    _tabs->setTabText(0, sprache::tr("Impressum"));
    _tabs->setTabText(1, sprache::tr("Datenschutz"));
    _impressum->setHtml(html(sprache::tr("Impressum"), rechtstexte::impressum(code), code));
    _datenschutz->setHtml(html(sprache::tr("Datenschutzerklärung"), rechtstexte::datenschutz(code), code));
    // The cast holds because the constructor makes both browsers as TextSpalte. setHtml() need not
    // cause a resize, so the margins are set again here.
    static_cast<TextSpalte*>(_impressum)->raender();
    static_cast<TextSpalte*>(_datenschutz)->raender();
}

LizenzenSeite::LizenzenSeite(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("lizenzen_seite"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* leiste = _leiste = new Titelleiste(QStringLiteral("lizenzen_zurueck"), this);
    connect(leiste, &Titelleiste::zurueck, this, [this] {
        if (Navigator* n = Navigator::von(this))
            n->pop(this);
    });
    layout->addWidget(leiste);

    auto* kopf = new QWidget(this);
    auto* kopfLayout = new QVBoxLayout(kopf);
    kopfLayout->setContentsMargins(24, 18, 24, 12);
    kopfLayout->setSpacing(2);
    _name = new QLabel(kopf);
    QFont f = _name->font();
    f.setPointSizeF(f.pointSizeF() * 1.6);
    _name->setFont(f);
    _rechte = new QLabel(kopf);
    _rechte->setProperty("rolle", QStringLiteral("leise"));
    kopfLayout->addWidget(_name);
    kopfLayout->addWidget(_rechte);
    layout->addWidget(kopf);

    auto* teiler = new QSplitter(this);
    teiler->setChildrenCollapsible(false);
    _liste = new QListWidget(teiler);
    _liste->setObjectName(QStringLiteral("lizenzen_liste"));
    _liste->setMinimumWidth(220);
    _liste->setMaximumWidth(320);
    // Long package names wrap instead of hiding behind a sideways scroll bar.
    _liste->setWordWrap(true);
    _liste->setResizeMode(QListView::Adjust);
    _liste->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _text = new QPlainTextEdit(teiler);
    _text->setObjectName(QStringLiteral("lizenz_text"));
    _text->setReadOnly(true);
    _text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // List first, text second: stretch factor 1 at index 1 then gives the text the extra width of
    // a growing window.
    teiler->addWidget(_liste);
    teiler->addWidget(_text);
    teiler->setStretchFactor(1, 1);
    layout->addWidget(teiler, 1);

    // One row per entry, in the same order, so a row number is also an index into
    // lizenzen::eintraege().
    for (int i = 0; i < lizenzen::eintraege().size(); ++i)
        _liste->addItem(QString());
    // Connected before the first row is chosen, so that choosing it already loads its licence
    // text.
    connect(_liste, &QListWidget::currentRowChanged, this, &LizenzenSeite::_zeigeText);
    _liste->setCurrentRow(0);
    _aktualisieren();
}

void LizenzenSeite::changeEvent(QEvent* ereignis) {
    if (ereignis->type() == QEvent::LanguageChange)
        _aktualisieren();
    QWidget::changeEvent(ereignis);
}

void LizenzenSeite::_aktualisieren() {
    _leiste->setzeTitel(sprache::tr("Lizenzen"));
    _leiste->setzeZurueckHinweis(sprache::tr("Zurück"));
    _name->setText(sprache::tr("Velmor PDF"));
    _rechte->setText(sprache::tr("© 2026 {0}. Alle Rechte vorbehalten.", {rechtstexte::hersteller()}));
    // Names of components are names; a description in German has a row.
    const QList<LizenzEintrag> alle = lizenzen::eintraege();
    // The existing items are renamed rather than rebuilt, so the selected row and the licence
    // shown survive a change of language.
    for (int i = 0; i < alle.size() && i < _liste->count(); ++i) {
        _liste->item(i)->setText(sprache::tr(alle[i].paket));
        _liste->item(i)->setToolTip(_liste->item(i)->text());
    }
}

// The list reports -1 when no row is current, which empties the text. An entry's text is a
// callable, tested before the call and run only for the chosen row.
void LizenzenSeite::_zeigeText(int zeile) {
    const QList<LizenzEintrag> alle = lizenzen::eintraege();
    if (zeile < 0 || zeile >= alle.size()) {
        _text->clear();
        return;
    }
    _text->setPlainText(alle[zeile].text ? alle[zeile].text() : QString());
}

}  // namespace velmor
