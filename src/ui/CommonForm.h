#pragma once
// The skin colour editor ("软件设置" with the tab "列表"): the caption and the
// colours of the current skin's row of the skins table. Every change goes
// into the row in memory at once and repaints the main window and both
// pages; the skins table is never written to a file, so the edits last
// until the program ends. Opened from the main menu with Shift held when
// "LangEditor" is in the program folder.

#include <QColor>
#include <QDialog>

#include <functional>
#include <vector>

class IOptionHost;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TRow;

class TfrmCommon : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCommon(IOptionHost& host, QWidget* parent = nullptr);
    ~TfrmCommon() override;

    QTabWidget* pgCommon = nullptr;
    QWidget* tabList = nullptr;
    QGroupBox* gbSkinColors = nullptr;
    QLineEdit* editSkinCaption = nullptr;
    QPushButton* cbtnBG = nullptr;
    QPushButton* cbtnFG = nullptr;
    QPushButton* cbtnListBG = nullptr;
    QPushButton* cbtnListFG = nullptr;
    QPushButton* cbtnListCurBG = nullptr;
    QPushButton* cbtnListCurFG = nullptr;
    QPushButton* cbtnListLine = nullptr;
    QPushButton* cbtnListSortArrow = nullptr;
    QPushButton* cbtnSearchBG = nullptr;
    QPushButton* cbtnMusicPlayingFG = nullptr;
    QPushButton* cbtnThumbBoxColor = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnShow = nullptr;

    // Every colour button, in the order of the table above; each carries
    // its cell of the skin row as the property "tag".
    const std::vector<QPushButton*>& ColourButtons() const { return m_buttons; }

    // The colour chooser; an invalid colour means cancelled. Replaceable (tests).
    std::function<QColor(QWidget* owner, const QColor& initial)> ChooseColour;
    // The information box of "保存" and "显示". Replaceable (tests).
    std::function<void(const QString& text)> Inform;

    // The skin row edited, null when there is none.
    TRow* SkinRow() const;

    void FormShow();
    void editSkinCaptionChange();
    // Lets the user pick the colour of the button's cell and applies it.
    void ColourButtonClick(QPushButton* button);
    // Writes a colour into the button's cell and repaints both pages.
    void SetButtonColour(QPushButton* button, const QColor& colour);
    void btnSaveClick();
    void btnShowClick();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    static void PaintButton(QPushButton* button, const QColor& colour);

    IOptionHost& m_host;
    std::vector<QPushButton*> m_buttons;
    bool m_loading = false;
};

// The decimal text of a colour as the skins table stores it (0x00BBGGRR).
QString SkinColourText(const QColor& colour);
