// Controls: built from their resource description, operator actions turned
// into callback events, values and attributes.
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <algorithm>

#include "app/qt/qt_internal.h"
#include "app/qt/qt_platform.h"
#include "app/qt/qt_widgets.h"

namespace lq::qt {

// Each accessor casts the widget to the type that BuildControl made for the control's kind,
// without checking. The caller must check `kind` first, because a cast that does not match the
// kind gives a pointer to the wrong type.
QPushButton* QtPlatform::Control::Button() const {
    return static_cast<QPushButton*>(widget);
}
QRadioButton* QtPlatform::Control::Radio() const {
    return static_cast<QRadioButton*>(widget);
}
QComboBox* QtPlatform::Control::Ring() const {
    return static_cast<QComboBox*>(widget);
}
QDoubleSpinBox* QtPlatform::Control::Spin() const {
    // A Numeric control is a QDoubleSpinBox when editable and a NumericDisplay when it is an
    // indicator. This accessor and Display() return nullptr for the other form, so SetCtrlVal can
    // branch on which one is non-null.
    return indicator ? nullptr : static_cast<QDoubleSpinBox*>(widget);
}
NumericDisplay* QtPlatform::Control::Display() const {
    return indicator ? static_cast<NumericDisplay*>(widget) : nullptr;
}
BarWidget* QtPlatform::Control::Bar() const {
    return static_cast<BarWidget*>(widget);
}
QLineEdit* QtPlatform::Control::Line() const {
    return static_cast<QLineEdit*>(widget);
}
QPlainTextEdit* QtPlatform::Control::Text() const {
    return static_cast<QPlainTextEdit*>(widget);
}
QTableWidget* QtPlatform::Control::Table() const {
    return static_cast<QTableWidget*>(widget);
}
GraphWidget* QtPlatform::Control::Graph() const {
    return static_cast<GraphWidget*>(widget);
}
StripChart* QtPlatform::Control::Strip() const {
    return static_cast<StripChart*>(widget);
}
QLabel* QtPlatform::Control::Label() const {
    return static_cast<QLabel*>(widget);
}
Decoration* QtPlatform::Control::Deco() const {
    return static_cast<Decoration*>(widget);
}
QTabWidget* QtPlatform::Control::Tab() const {
    return static_cast<QTabWidget*>(widget);
}

namespace {

// The fill of a slide whose resource gives no frame colour. It is chosen by the control's id
// compared with the BAR_* constants, and any other id gets the last colour.
QColor BarColor(int id) {
    switch (id) {
        case BAR_RED:
            return QColor(0xE0, 0x30, 0x30);
        case BAR_GREEN:
            return QColor(0x2E, 0xB0, 0x40);
        case BAR_BLUE:
            return QColor(0x30, 0x60, 0xE0);
        default:
            return QColor(0x3C, 0x78, 0xB4);
    }
}

// Only "F9" to "F12" map to a key code. Any other name, including an empty one, gives 0, which
// means no shortcut. The event filter sends these four keys to HandleFunctionKey, which matches
// them against `shortcutKey`.
int FunctionKey(const std::string& name) {
    if (name == "F9") return Qt::Key_F9;
    if (name == "F10") return Qt::Key_F10;
    if (name == "F11") return Qt::Key_F11;
    if (name == "F12") return Qt::Key_F12;
    return 0;
}

// Label of a control, unless the control shows it itself.
bool HasOwnLabel(CtrlKind k) {
    // The kinds that return true get no separate bold QLabel from BuildControl. Their text goes
    // into the widget itself, or it is not shown.
    switch (k) {
        case CtrlKind::Button:
        case CtrlKind::RadioButton:
        case CtrlKind::Graph:
        case CtrlKind::StripChart:
        case CtrlKind::Decoration:
        case CtrlKind::Picture:
        case CtrlKind::Tab:
        case CtrlKind::TextMessage:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Makes the widget for one resource control, then does the setup common to all kinds, then hands
// the record to the panel, and only then adds the external label and lays it out. `desc` points
// into `doc`, so the document must outlive the control.
void QtPlatform::BuildControl(Panel& p, const UirDocument& doc, const ControlDesc& d) {
    auto owned = std::make_unique<Control>();
    Control* c = owned.get();
    c->panel = p.handle;
    c->id = d.id;
    c->desc = &d;
    c->kind = d.kind;
    c->indicator = d.indicator;
    c->precision = d.precision;
    c->frameColor = d.frameColor;
    c->maxLength = d.maxLength;
    c->shortcutKey = FunctionKey(d.shortcut);
    // The signal handlers capture the panel handle and id by value and look the control up again
    // on each signal. After its panel is forgotten, Find returns nullptr instead of a dangling
    // record.
    const int h = p.handle, id = d.id;
    QWidget* parent = p.widget;
    const QString label = ToQ(d.label);

    switch (d.kind) {
        case CtrlKind::Button: {
            auto* b = new QPushButton(label, parent);
            b->setAutoDefault(false);
            connect(b, &QPushButton::clicked, this,
                    [this, h, id] { FireControl(h, id, EVENT_COMMIT); });
            c->widget = b;
            break;
        }
        case CtrlKind::RadioButton: {
            auto* r = new QRadioButton(label, parent);
            // An indicator radio takes no focus. The event filter also swallows its left clicks,
            // so the operator cannot change it.
            if (d.indicator) r->setFocusPolicy(Qt::NoFocus);
            // Without auto-exclusivity each radio button toggles on its own, and a click does not
            // uncheck the other radio buttons on the same panel.
            r->setAutoExclusive(false);
            r->setChecked(d.initialValue != 0);
            // `clicked` comes only from the operator, not from setChecked. SetCtrlVal therefore
            // sends no events, while a click sends a value change and then a commit.
            connect(r, &QRadioButton::clicked, this, [this, h, id] {
                FireControl(h, id, EVENT_VAL_CHANGED);
                FireControl(h, id, EVENT_COMMIT);
            });
            c->widget = r;
            break;
        }
        case CtrlKind::Ring: {
            auto* r = new QComboBox(parent);
            if (d.indicator) r->setFocusPolicy(Qt::NoFocus);
            // A duplicate value keeps the last matching item, because the loop does not stop. For
            // example, values {10, 20, 30} with initial value 20 give index 1. If no value
            // matches, item 0 is taken. With no items at all the index stays -1 and nothing is
            // shown as chosen.
            for (const RingItem& it : d.items) r->addItem(ToQ(it.label), it.value);
            for (size_t i = 0; i < d.items.size(); ++i)
                if (d.items[i].value == d.initialValue) c->ringIndex = static_cast<int>(i);
            if (c->ringIndex < 0 && !d.items.empty()) c->ringIndex = 0;
            r->setCurrentIndex(c->ringIndex);
            // `activated` is sent only for an operator's choice, and it is sent even when the same
            // item is chosen again. setCurrentIndex in SetCtrlVal does not send it.
            connect(r, &QComboBox::activated, this, [this, h, id](int index) {
                if (Control* x = Find(h, id)) x->ringIndex = index;
                FireControl(h, id, EVENT_VAL_CHANGED);
                FireControl(h, id, EVENT_COMMIT);
            });
            c->widget = r;
            break;
        }
        case CtrlKind::Numeric: {
            if (d.indicator) {
                auto* n = new NumericDisplay(parent, repainter_.get());
                n->SetPrecision(d.precision);
                n->SetValue(d.initialValue);
                c->widget = n;
                break;
            }
            auto* s = new QDoubleSpinBox(parent);
            // Without keyboard tracking, valueChanged comes on Return or on loss of focus, not on
            // every digit typed. One edit therefore gives one pair of events.
            s->setKeyboardTracking(false);
            s->setAlignment(Qt::AlignRight);
            // For example, a precision of 20 gives 15 decimals and -1 gives 0.
            s->setDecimals(std::clamp(d.precision, 0, 15));
            // When max is not above min, Qt's default range of 0 to 99.99 stays in place, and the
            // value set next is clamped into it.
            if (d.max > d.min) s->setRange(d.min, d.max);
            // A step of zero or less becomes 1.
            s->setSingleStep(d.step > 0 ? d.step : 1);
            s->setValue(d.initialValue);
            // valueChanged is also sent for programmatic setValue. SetCtrlVal raises
            // `settingValue` around its call so that no callback runs. The initial setValue above
            // comes before this connect and sends nothing.
            connect(s, &QDoubleSpinBox::valueChanged, this, [this, h, id] {
                const Control* x = Find(h, id);
                if (!x || x->settingValue) return;
                FireControl(h, id, EVENT_VAL_CHANGED);
                FireControl(h, id, EVENT_COMMIT);
            });
            c->widget = s;
            break;
        }
        case CtrlKind::Slide: {
            // A slide has no signal connection, so it only displays values. A nonzero frame colour
            // in the resource sets its fill, and otherwise BarColor chooses one by id.
            const QColor fill = d.frameColor != 0 ? ToColor(d.frameColor) : BarColor(d.id);
            auto* b = new BarWidget(parent, repainter_.get(), d.min, d.max, fill);
            b->SetValue(d.initialValue);
            c->widget = b;
            break;
        }
        case CtrlKind::String: {
            auto* e = new QLineEdit(ToQ(d.initialText), parent);
            if (d.maxLength > 0) e->setMaxLength(d.maxLength);
            e->setReadOnly(d.indicator);
            if (d.indicator) e->setFocusPolicy(Qt::NoFocus);
            // `textEdited` is sent only for typing, never for setText. Typing marks the field as
            // edited, tells an attached drop-down history, and reports a value change without a
            // commit.
            connect(e, &QLineEdit::textEdited, this, [this, h, id] {
                Control* x = Find(h, id);
                if (!x) return;
                x->edited = true;
                if (x->hooks) x->hooks->OnTextEdited();
                FireControl(h, id, EVENT_VAL_CHANGED);
            });
            connect(e, &QLineEdit::returnPressed, this, [this, h, id] {
                // Clearing `edited` here means the editingFinished handler finds nothing left to
                // commit for the same Return.
                if (Control* x = Find(h, id)) x->edited = false;
                FireControl(h, id, EVENT_COMMIT);
            });
            // Leaving the field after typing commits as well.
            connect(e, &QLineEdit::editingFinished, this, [this, h, id] {
                Control* x = Find(h, id);
                // The focus going to the field's own drop-down list is no leaving.
                if (!x || !x->edited || x->listOpen) return;
                x->edited = false;
                FireControl(h, id, EVENT_COMMIT);
            });
            c->widget = e;
            break;
        }
        case CtrlKind::TextBox: {
            auto* t = new QPlainTextEdit(parent);
            // A text box is always read-only. SetCtrlVal appends to it and ResetTextBox replaces
            // its whole text.
            t->setReadOnly(true);
            // A log to read and copy from, not a Tab stop.
            if (d.indicator) t->setFocusPolicy(Qt::ClickFocus);
            t->setPlainText(ToQ(d.initialText));
            t->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            c->widget = t;
            break;
        }
        case CtrlKind::Table: {
            // Negative row or column counts become 0.
            const int rows = std::max(d.rows, 0), cols = std::max(d.columns, 0);
            auto* t = new QTableWidget(rows, cols, parent);
            QStringList headers;
            // Columns beyond the resource's header names get an empty header. For example, 3
            // columns with 2 names leave the third header blank.
            for (int i = 0; i < cols; ++i)
                headers << (i < static_cast<int>(d.columnHeaders.size()) ? ToQ(d.columnHeaders[i])
                                                                         : QString());
            t->setHorizontalHeaderLabels(headers);
            // Cells are never editable by the operator, whether the table is an indicator or not.
            t->setEditTriggers(QAbstractItemView::NoEditTriggers);
            t->setSelectionMode(QAbstractItemView::SingleSelection);
            if (d.indicator) {
                // A display: no Tab stop, no cell cursor to trap Tab, and no
                // selection colour over the colours the program paints.
                t->setFocusPolicy(Qt::NoFocus);
                t->setTabKeyNavigation(false);
                t->setSelectionMode(QAbstractItemView::NoSelection);
            }
            // Rows have a fixed height of 20 pixels and the operator cannot resize them. Columns
            // stretch to share the width.
            t->verticalHeader()->setDefaultSectionSize(20);
            t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
            t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
            // Every cell gets an item from the start, aligned to the right like numbers.
            for (int r = 0; r < rows; ++r)
                for (int col = 0; col < cols; ++col) {
                    auto* item = new QTableWidgetItem();
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                    t->setItem(r, col, item);
                }
            // The size is computed in size_t, so large counts do not overflow int. For example, 4
            // rows by 3 columns give 12 values of 0 and 12 colours of 0xFFFFFF.
            c->cellValues.assign(static_cast<size_t>(rows) * cols, 0);
            c->cellColors.assign(static_cast<size_t>(rows) * cols, 0xFFFFFF);
            c->widget = t;
            break;
        }
        case CtrlKind::Graph: {
            auto* g = new GraphWidget(parent, repainter_.get(), label);
            g->SetRange(true, d.xMin, d.xMax);
            g->SetRange(false, d.yMin, d.yMax);
            c->widget = g;
            break;
        }
        case CtrlKind::StripChart: {
            std::vector<QColor> colors;
            for (uint32_t rgb : d.traceColors) colors.push_back(ToColor(rgb));
            // When the resource gives no usable y range (yMax not above yMin, for example both 0),
            // the chart spans 0 to 4095.
            const bool ranged = d.yMax > d.yMin;
            c->widget = new StripChart(parent, repainter_.get(), label, std::move(colors),
                                       ranged ? d.yMin : 0, ranged ? d.yMax : 4095);
            break;
        }
        case CtrlKind::Picture: {
            // A picture starts empty; DisplayImageFile fills it.
            auto* l = new QLabel(parent);
            l->setAlignment(Qt::AlignCenter);
            c->widget = l;
            break;
        }
        case CtrlKind::Decoration: {
            auto* deco = new Decoration(parent);
            // No colour in the resource (0) gives the panel's own frame grey.
            if (d.frameColor != 0) deco->SetFrameColor(d.frameColor);
            // A decoration lets mouse events pass through to what lies under it, so it never
            // becomes the target of a click. Decorations are built before the other controls and
            // lie beneath them.
            deco->setAttribute(Qt::WA_TransparentForMouseEvents);
            c->widget = deco;
            break;
        }
        case CtrlKind::Tab: {
            auto* t = new QTabWidget(parent);
            c->widget = t;
            for (size_t i = 0; i < d.pages.size(); ++i) {
                // Page names that the document does not know are skipped. `pages` and the tab
                // indices can then be fewer than `d.pages`, but the label still comes from the
                // same position as the page's name.
                const PanelDesc* pd = doc.FindByName(d.pages[i]);
                if (!pd) continue;
                // BuildPanel records the page as a child of this panel, hides it and scales it.
                // The show() below undoes that hide once the tab widget has reparented the page.
                const int page = BuildPanel(p.handle, doc, *pd, nullptr);
                Panel* pp = FindPanel(page);
                // `tabPage` makes DisplayPanel, SetPanelPos, SetPanelSize and CenterPanel leave
                // the page alone, because the tab widget places it.
                pp->tabPage = true;
                pp->topLevel = false;
                pp->displayed = true;
                const QString text = i < d.pageLabels.size() ? ToQ(d.pageLabels[i]) : ToQ(pd->name);
                t->addTab(pp->widget, text);
                pp->widget->show();
                c->pages.push_back(page);
            }
            const int first = static_cast<int>(d.initialValue);
            // Page 0, or an index beyond the pages, leaves the page that Qt chose when the first
            // tab was added. For example, with 3 pages an initial value of 2 shows the third page
            // and 5 shows the first. With no pages the current index is -1.
            if (first > 0 && first < t->count()) t->setCurrentIndex(first);
            // `tabIndex` is recorded before the connect, so the first change reports the right old
            // page. The currentChanged signals sent by addTab during the build reach no handler.
            c->tabIndex = t->currentIndex();
            // An operator switching from page 0 to page 2 fires EVENT_ACTIVE_TAB_CHANGE with data1
            // 0 and data2 2. SetActiveTabPage raises `settingValue`, so a programmatic switch
            // fires nothing.
            connect(t, &QTabWidget::currentChanged, this, [this, h, id](int index) {
                Control* x = Find(h, id);
                if (!x || x->settingValue) return;
                const int old = x->tabIndex;
                x->tabIndex = index;
                FireControl(h, id, EVENT_ACTIVE_TAB_CHANGE, old, index);
            });
            break;
        }
        case CtrlKind::TextMessage: {
            auto* l = new QLabel(ToQ(d.initialText), parent);
            c->widget = l;
            break;
        }
    }
    QWidget* w = c->widget;
    w->setObjectName(ToQ(d.name));
    // The event filter also swallows context menu events. No toolkit menu appears on any control.
    w->setContextMenuPolicy(Qt::PreventContextMenu);
    const QSize hint = w->sizeHint();
    // A width or height of 0 or less in the resource takes the widget's size hint. `base` holds
    // scale-1 resource pixels, and LayoutControl applies the panel's scale to it.
    c->base = QRect(d.left, d.top, d.width > 0 ? d.width : hint.width(),
                    d.height > 0 ? d.height : hint.height());
    c->baseFont = QApplication::font();
    if (!d.visible) w->hide();
    c->visible = d.visible;
    c->dimmed = d.dimmed;
    w->setEnabled(!d.dimmed);
    // The event filter walks up from the widget under the mouse to this map to find which control
    // a right click belongs to.
    widgetOwner_.insert(w, c);
    // The record moves into the panel's map. `c` stays valid because the Control itself lives on
    // the heap.
    p.Add(std::move(owned));
    if (!HasOwnLabel(d.kind) && !d.label.empty()) {
        // The external label is a sibling widget placed by PlaceLabel above the control. It is
        // mapped to the same control, so right clicks on it count as clicks on the control.
        c->label = new QLabel(label, parent);
        c->label->setObjectName(ToQ(d.name + "_LABEL"));
        QFont f = QApplication::font();
        f.setBold(true);
        // For example, a 9-point application font gives an 8.5-point bold label.
        f.setPointSizeF(f.pointSizeF() - 0.5);
        c->labelFont = f;
        widgetOwner_.insert(c->label, c);
    }
    LayoutControl(*c);
}

// Uses the widget's actual, already scaled geometry, so it must run after the widget has been
// placed. For example, a widget at (40, 100) with a label hint of 60×16 puts the label at (40, 83,
// 60, 16). The width is at least 10 pixels even for a narrow hint.
void QtPlatform::PlaceLabel(Control& c) {
    if (!c.label) return;
    const QRect g = c.widget->geometry();
    const QSize s = c.label->sizeHint();
    c.label->setGeometry(g.left(), g.top() - s.height() - 1, std::max(s.width(), 10), s.height());
    // The label also follows the control's visible and dimmed state.
    c.label->setHidden(!c.visible);
    c.label->setEnabled(!c.dimmed);
}

// ---- values -------------------------------------------------------------------------------

void QtPlatform::SetCtrlVal(int panel, int ctrl, double value) {
    // Unknown controls and kinds without a numeric value are ignored silently.
    Control* c = Find(panel, ctrl);
    if (!c) return;
    switch (c->kind) {
        case CtrlKind::Numeric:
            if (NumericDisplay* n = c->Display()) {
                n->SetValue(value);
            } else {
                // `settingValue` stops the spin box's valueChanged handler from firing callbacks.
                // The spin box also clamps the value to its range.
                c->settingValue = true;
                c->Spin()->setValue(value);
                c->settingValue = false;
            }
            break;
        case CtrlKind::Slide:
            c->Bar()->SetValue(value);
            break;
        case CtrlKind::Ring: {
            const auto& items = c->desc->items;
            // The first item whose value equals the given one exactly is chosen. For example,
            // values {1, 2, 2} and a value of 2 give index 1. If no item matches, the choice is
            // left unchanged. setCurrentIndex sends no `activated`, so no callback runs.
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i].value == value) {
                    c->ringIndex = static_cast<int>(i);
                    c->Ring()->setCurrentIndex(c->ringIndex);
                    break;
                }
            break;
        }
        case CtrlKind::RadioButton:
            // Any nonzero value checks the button. setChecked sends no `clicked`.
            c->Radio()->setChecked(value != 0);
            break;
        default:
            break;
    }
}

void QtPlatform::SetCtrlVal(int panel, int ctrl, std::string_view text) {
    Control* c = Find(panel, ctrl);
    if (!c) return;
    switch (c->kind) {
        case CtrlKind::String:
            // setText sends no textEdited, so no event fires and the `edited` flag is not touched.
            c->Line()->setText(ToQ(text));
            break;
        case CtrlKind::TextBox: {
            QPlainTextEdit* t = c->Text();
            // The text is appended at the end exactly as given, with no newline added, and the
            // view then scrolls to the last line.
            QTextCursor end = t->textCursor();
            end.movePosition(QTextCursor::End);
            end.insertText(ToQ(text));
            t->verticalScrollBar()->setValue(t->verticalScrollBar()->maximum());
            break;
        }
        case CtrlKind::TextMessage:
            c->Label()->setText(ToQ(text));
            // A text message made at run time (`desc` is null) resizes to fit its new text. A
            // message from the resource keeps its resource geometry.
            if (!c->desc) c->widget->adjustSize();
            break;
        case CtrlKind::Button:
        case CtrlKind::RadioButton:
            static_cast<QAbstractButton*>(c->widget)->setText(ToQ(text));
            break;
        default:
            break;
    }
}

double QtPlatform::GetCtrlValDouble(int panel, int ctrl) {
    const Control* c = Find(panel, ctrl);
    if (!c) return 0;
    switch (c->kind) {
        case CtrlKind::Numeric:
            // The indicator form reads the display and the editable form reads the spin box.
            return c->indicator ? c->Display()->Value() : c->Spin()->value();
        case CtrlKind::Slide:
            return c->Bar()->Value();
        case CtrlKind::Ring: {
            // A ring reports the value of the shown item. With no item shown (index -1) it reports
            // 0.
            const int i = c->Ring()->currentIndex();
            return i >= 0 && i < static_cast<int>(c->desc->items.size()) ? c->desc->items[i].value
                                                                         : 0;
        }
        case CtrlKind::RadioButton:
            return c->Radio()->isChecked() ? 1 : 0;
        default:
            return 0;
    }
}

std::string QtPlatform::GetCtrlValString(int panel, int ctrl) {
    const Control* c = Find(panel, ctrl);
    if (!c) return {};
    switch (c->kind) {
        case CtrlKind::String:
            return FromQ(c->Line()->text());
        case CtrlKind::TextBox:
            return FromQ(c->Text()->toPlainText());
        case CtrlKind::TextMessage:
            return FromQ(c->Label()->text());
        case CtrlKind::Ring:
            // A ring reports the label of its item as text, not its value.
            return FromQ(c->Ring()->currentText());
        case CtrlKind::Button:
        case CtrlKind::RadioButton:
            return FromQ(static_cast<QAbstractButton*>(c->widget)->text());
        default:
            return {};
    }
}

// Replaces the whole text, unlike SetCtrlVal, which appends to a text box. It also serves string
// fields. Other kinds are ignored.
void QtPlatform::ResetTextBox(int panel, int ctrl, std::string_view text) {
    Control* c = Find(panel, ctrl);
    if (!c) return;
    if (c->kind == CtrlKind::TextBox)
        c->Text()->setPlainText(ToQ(text));
    else if (c->kind == CtrlKind::String)
        c->Line()->setText(ToQ(text));
}

// ---- attributes ---------------------------------------------------------------------------

void QtPlatform::SetCtrlDimmed(int panel, int ctrl, bool dimmed) {
    Control* c = Find(panel, ctrl);
    // Setting the state a control already has does nothing.
    if (!c || c->dimmed == dimmed) return;
    c->dimmed = dimmed;
    c->widget->setEnabled(!dimmed);
    if (c->label) c->label->setEnabled(!dimmed);
    // A string field's drop-down arrow is dimmed along with it.
    if (c->arrow) c->arrow->setEnabled(!dimmed);
}

// Only the drawn displays have a stale look; other controls ignore it.
void QtPlatform::SetCtrlStale(int panel, int ctrl, bool stale) {
    const Control* c = Find(panel, ctrl);
    if (!c) return;
    // The widget's runtime type decides, not `kind`. An editable numeric is a spin box and takes
    // no stale look.
    if (auto* d = qobject_cast<NumericDisplay*>(c->widget))
        d->SetStale(stale);
    else if (auto* b = qobject_cast<BarWidget*>(c->widget))
        b->SetStale(stale);
    else if (auto* g = qobject_cast<GraphWidget*>(c->widget))
        g->SetStale(stale);
}

// Controls without a stale look always report false.
bool QtPlatform::GetCtrlStale(int panel, int ctrl) const {
    const Control* c = Find(panel, ctrl);
    if (!c) return false;
    if (auto* d = qobject_cast<NumericDisplay*>(c->widget)) return d->Stale();
    if (auto* b = qobject_cast<BarWidget*>(c->widget)) return b->Stale();
    if (auto* g = qobject_cast<GraphWidget*>(c->widget)) return g->Stale();
    return false;
}

bool QtPlatform::GetCtrlDimmed(int panel, int ctrl) {
    const Control* c = Find(panel, ctrl);
    return c && c->dimmed;
}

void QtPlatform::SetCtrlVisible(int panel, int ctrl, bool visible) {
    Control* c = Find(panel, ctrl);
    if (!c) return;
    c->visible = visible;
    c->widget->setHidden(!visible);
    if (c->label) c->label->setHidden(!visible);
}

bool QtPlatform::GetCtrlVisible(int panel, int ctrl) {
    const Control* c = Find(panel, ctrl);
    return c && c->visible;
}

void QtPlatform::SetCtrlPos(int panel, int ctrl, int top, int left) {
    Control* c = Find(panel, ctrl);
    if (!c) return;
    // Only the scale-1 position moves and the size is kept. LayoutControl then turns it into the
    // scaled geometry.
    c->base.moveTo(left, top);
    LayoutControl(*c);
}

void QtPlatform::SetCtrlTooltip(int panel, int ctrl, const std::string& text) {
    if (Control* c = Find(panel, ctrl)) c->widget->setToolTip(ToQ(text));
}

std::string QtPlatform::GetCtrlTooltip(int panel, int ctrl) {
    const Control* c = Find(panel, ctrl);
    return c ? FromQ(c->widget->toolTip()) : std::string();
}

void QtPlatform::SetCtrlPrecision(int panel, int ctrl, int digits) {
    Control* c = Find(panel, ctrl);
    if (!c) return;
    // The precision is stored for every kind, so GetCtrlPrecision returns it even for controls
    // that do not use it. Only Numeric controls apply it, with the spin box clamped to 0–15
    // decimals.
    c->precision = digits;
    if (c->kind != CtrlKind::Numeric) return;
    if (c->indicator)
        c->Display()->SetPrecision(digits);
    else
        c->Spin()->setDecimals(std::clamp(digits, 0, 15));
}

int QtPlatform::GetCtrlPrecision(int panel, int ctrl) {
    const Control* c = Find(panel, ctrl);
    return c ? c->precision : 0;
}

void QtPlatform::SetCtrlFrameColor(int panel, int ctrl, uint32_t rgb) {
    Control* c = Find(panel, ctrl);
    if (!c) return;
    // The colour is stored for every kind but redrawn only for a decoration. A slide's fill stays
    // as BuildControl set it.
    c->frameColor = rgb;
    if (c->kind == CtrlKind::Decoration) c->Deco()->SetFrameColor(rgb);
}

uint32_t QtPlatform::GetCtrlFrameColor(int panel, int ctrl) {
    const Control* c = Find(panel, ctrl);
    return c ? c->frameColor : 0;
}

void QtPlatform::SetCtrlTextSelection(int panel, int ctrl, int start, int length) {
    Control* c = Find(panel, ctrl);
    // Only string fields take a selection. `start` and `length` count characters, as QLineEdit's
    // setSelection does.
    if (c && c->kind == CtrlKind::String) c->Line()->setSelection(start, length);
}

// Makes a text message at run time and returns its id, or -1 for an unknown panel. With no `desc`,
// FireControl never calls a callback for it.
int QtPlatform::NewTextMessage(int panel, const std::string& text, int top, int left, int pointSize,
                               uint32_t bgColor, uint32_t textColor) {
    Panel* p = FindPanel(panel);
    if (!p) return -1;
    auto owned = std::make_unique<Control>();
    Control* c = owned.get();
    c->panel = panel;
    c->id = nextMessage_++;
    c->kind = CtrlKind::TextMessage;
    auto* l = new QLabel(ToQ(text), p->widget);
    QFont f = QApplication::font();
    // A point size of zero or less keeps the application font's size.
    if (pointSize > 0) f.setPointSize(pointSize);
    f.setBold(true);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, ToColor(textColor));
    // A background colour above 0xFFFFFF, for example 0x1000000, leaves the label without a filled
    // background, so the panel shows through.
    if (bgColor <= 0xFFFFFF) {
        pal.setColor(QPalette::Window, ToColor(bgColor));
        l->setAutoFillBackground(true);
    }
    l->setPalette(pal);
    l->setContextMenuPolicy(Qt::PreventContextMenu);
    l->show();
    c->widget = l;
    // The message has no resource size. It starts at 0×0 at its position and keeps the font it was
    // made with as its scale-1 font.
    c->base = QRect(left, top, 0, 0);
    c->baseFont = f;
    widgetOwner_.insert(l, c);
    // The id is copied out before the record moves into the panel's map.
    const int id = c->id;
    p->Add(std::move(owned));
    LayoutControl(*c);
    return id;
}

int QtPlatform::DisplayImageFile(int panel, int ctrl, const std::string& path) {
    Control* c = Find(panel, ctrl);
    // Returns -1 when the control is missing, is not a picture, or the image cannot be loaded. On
    // failure the image shown before stays.
    if (!c || c->kind != CtrlKind::Picture) return -1;
    // A bare name is looked for beside the program first.
    QString file = ToQ(path);
    // For example, "logo.png" is tried as "<program directory>/logo.png" first. If that file does
    // not exist, the path stays as given and resolves against the working directory.
    if (QFileInfo(file).isRelative()) {
        const QString beside = ToQ(GetProjectDir()) + QLatin1Char('/') + file;
        if (QFileInfo::exists(beside)) file = beside;
    }
    QPixmap pm;
    if (!pm.load(file)) return -1;
    c->picture = pm;
    // A drawing of the same name beside it serves the larger sizes.
    const QFileInfo info(file);
    // For example, "img/logo.png" looks for "img/logo.svg", and "a.b.png" looks for "a.b.svg". A
    // missing or invalid drawing clears `drawing`, so the drawing of an image shown earlier does
    // not remain.
    const QString svg = info.path() + QLatin1Char('/') + info.completeBaseName() + ".svg";
    c->drawing = QFileInfo::exists(svg) && QSvgRenderer(svg).isValid() ? svg : QString();
    // The picture's scale-1 size becomes the image's pixel size and replaces the size from the
    // resource.
    c->base.setSize(pm.size());
    LayoutControl(*c);
    return 0;
}

void QtPlatform::HideBuiltInCtrlMenuItems(int panel, int ctrl) {
    // Only the flag is set here; no widget changes.
    if (Control* c = Find(panel, ctrl)) c->builtInMenuHidden = true;
}

}  // namespace lq::qt
