// The question dialog: its answers by their keys, and a dialog whose
// added controls show a longer text later still shows all of it.

#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "widgets/frage_dialog.h"

#include <QButtonGroup>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

class FrageDialogTest : public test::BildschirmTest {};

// Every label of the dialog lies inside it, as tall as its wrapped text.
::testing::AssertionResult ganzZuSehen(QDialog* d) {
    for (QLabel* l : d->findChildren<QLabel*>()) {
        if (!l->isVisibleTo(d))
            continue;
        const QRect r(l->mapTo(d, QPoint()), l->size());
        if (!d->rect().contains(r))
            return ::testing::AssertionFailure() << l->text().left(30).toStdString() << " lies outside the dialog";
        if (l->wordWrap() && l->height() < l->heightForWidth(l->width()))
            return ::testing::AssertionFailure() << l->text().left(30).toStdString() << " is cut: " << l->height()
                                                 << " of " << l->heightForWidth(l->width()) << " pixels";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

// A choice under the text shows a long explanation once made (as the
// redaction question does for "Verpixeln"): the dialog grows to show it
// whole, and the answer still comes from the buttons.
TEST_F(FrageDialogTest, EinSpaeterGezeigterHinweisPasstHinein) {
    QWidget fenster;
    fenster.resize(900, 700);
    fenster.show();
    const QString lang = QStringLiteral(
        "Der Inhalt wird trotzdem entfernt. Darüber liegt ein grobes Bild der Stelle, damit sichtbar bleibt, "
        "dass dort etwas stand. Wer das Dokument später öffnet, sieht nur diese Fläche und nicht, was darunter war.");
    frage_dialog::Frage f{.titel = QStringLiteral("Endgültig schwärzen?"),
                          .text = QStringLiteral("1 Bereich wird geschwärzt."),
                          .bestaetigen = QStringLiteral("Schwärzen"),
                          .schluessel = QStringLiteral("ja"),
                          .name = QStringLiteral("test_frage")};
    f.inhalt = [lang](QDialog* dialog, QVBoxLayout* layout) {
        auto* zeile = new QHBoxLayout;
        auto* gruppe = new QButtonGroup(dialog);
        for (const char* name : {"schwarz", "verpixeln"}) {
            auto* k = new QPushButton(QString::fromLatin1(name), dialog);
            k->setObjectName(QString::fromLatin1(name));
            k->setCheckable(true);
            gruppe->addButton(k);
            zeile->addWidget(k);
        }
        layout->addLayout(zeile);
        auto* hinweis = new QLabel(lang, dialog);
        hinweis->setObjectName(QStringLiteral("hinweis"));
        hinweis->setWordWrap(true);
        hinweis->setVisible(false);
        layout->addWidget(hinweis);
        QObject::connect(gruppe, &QButtonGroup::buttonClicked, hinweis,
                         [hinweis](QAbstractButton* k) { hinweis->setVisible(k->objectName() == u"verpixeln"); });
    };
    QFuture<bool> antwort = frage_dialog::fragen(&fenster, f);
    QDialog* d = test::offenerDialog("test_frage");
    ASSERT_TRUE(d);
    test::ereignisseAbarbeiten();
    EXPECT_TRUE(ganzZuSehen(d));
    const int hoeheVorher = d->height();

    QTest::mouseClick(test::element<QPushButton>(d, "verpixeln"), Qt::LeftButton);
    test::ereignisseAbarbeiten();
    EXPECT_TRUE(test::element(d, "hinweis")->isVisible());
    EXPECT_TRUE(ganzZuSehen(d));
    EXPECT_GT(d->height(), hoeheVorher);
    // Back to black: the explanation goes, what stays is still whole.
    QTest::mouseClick(test::element<QPushButton>(d, "schwarz"), Qt::LeftButton);
    test::ereignisseAbarbeiten();
    EXPECT_TRUE(ganzZuSehen(d));

    QTest::mouseClick(test::element<QPushButton>(d, "ja"), Qt::LeftButton);
    EXPECT_TRUE(test::warteAuf(antwort));
}
