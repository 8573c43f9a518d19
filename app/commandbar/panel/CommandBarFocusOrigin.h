#pragma once

// Where keyboard focus was in a browser window when a panel opened over the plenix, and how it
// goes back once the panel has gone: into the edited field with its selection, into the page
// that held the keyboard if it still shows the same document, onto the plenix view, or else onto
// the plenix. While the command bar is open it also lets Escape end an input-method composition
// before it closes the bar. Main thread only.

#include "app/library/records/Identity.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

namespace plenix::native {
class BrowserBridge;
}

namespace plenix::commandbar {

// What the origin needs of the window's bridge and its plenix view.
class CommandBarFocusBridge {
public:
    virtual ~CommandBarFocusBridge() = default;
    virtual QWidget* hostView() const = 0;
    // The selected frame's id, 0 for none.
    virtual std::uint64_t selectedFrame() const = 0;
    // The page holding the keyboard, 0 for none.
    virtual std::uint64_t keyboardPage() const = 0;
    virtual std::uint64_t documentGenerationForPage(std::uint64_t page) const = 0;
    virtual void restoreKeyboardPage(std::uint64_t page, std::uint64_t generation) = 0;
    virtual bool pageInputFocused() const = 0;
    virtual void focusPlenix() = 0;
};

// The window's real bridge behind that port; `bridge` outlives it.
std::unique_ptr<CommandBarFocusBridge> focusBridge(native::BrowserBridge& bridge);

class CommandBarFocusOrigin : public std::enable_shared_from_this<CommandBarFocusOrigin> {
public:
    struct Selection {
        int location = 0; // in UTF-16 units, as QString counts
        int length = 0;
        friend bool operator==(const Selection&, const Selection&) = default;
    };
    struct Document {
        std::uint64_t page = 0;
        std::uint64_t generation = 0;
        friend bool operator==(const Document&, const Document&) = default;
    };

    // Records the focus as it is now; make it before focus leaves the page.
    static std::shared_ptr<CommandBarFocusOrigin> create(QWidget* window, std::optional<library::PlenixIdentity> plenix,
        const CommandBarFocusBridge& bridge);
    ~CommandBarFocusOrigin();
    CommandBarFocusOrigin(const CommandBarFocusOrigin&) = delete;
    CommandBarFocusOrigin& operator=(const CommandBarFocusOrigin&) = delete;

    QWidget* target() const { return m_target; }
    const std::optional<Selection>& selection() const { return m_selection; }
    const std::optional<Document>& document() const { return m_document; }
    std::uint64_t frame() const { return m_frame; }

    // The recorded window still exists and its focused text widget is composing.
    bool hasMarkedText() const;
    // Escape with no modifier held first cancels a composition in the window's field.
    void observeComposition();
    void endEditing();
    // Gives focus back, checking everything against the window as it is now.
    void restore(const std::optional<library::PlenixIdentity>& plenix, CommandBarFocusBridge& bridge);

private:
    class CompositionWatch;

    CommandBarFocusOrigin(QWidget* window, std::optional<library::PlenixIdentity> plenix,
        const CommandBarFocusBridge& bridge);
    bool swallows(QObject* receiver, const QEvent* event) const;

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_target;
    std::optional<Selection> m_selection;
    std::unique_ptr<QObject> m_compositionMonitor;
    std::optional<library::PlenixIdentity> m_plenix;
    std::uint64_t m_frame = 0;
    std::optional<Document> m_document;
};

} // namespace plenix::commandbar
