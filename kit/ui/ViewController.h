#pragma once

// Manages one view: creates it on first use (`loadView`, then `viewDidLoad`), carries a title and
// a tab bar item, and sits in the responder chain after its view. Owns its view; the view refers
// back weakly. Main thread only.

#include <memory>
#include <string>

#include "kit/ui/Responder.h"

namespace kit {

class TabBarController;
class View;

struct TabBarItem {
    std::string title;
    int tag = 0;
};

class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
  public:
    static std::shared_ptr<ViewController> create();
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // Loads the view on first call.
    std::shared_ptr<View> view();
    void setView(std::shared_ptr<View> view);
    bool isViewLoaded() const { return view_ != nullptr; }

    // Makes a plain view filling the application frame; override to build another.
    virtual void loadView();
    virtual void viewDidLoad() {}
    // Drops the view when it is off screen, then calls `viewDidUnload`.
    virtual void didReceiveMemoryWarning();
    virtual void viewDidUnload() {}

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    // The item shown for this controller in a tab bar; its title defaults to `title()`.
    TabBarItem& tabBarItem() { return tabBarItem_; }
    const TabBarItem& tabBarItem() const { return tabBarItem_; }
    std::shared_ptr<TabBarController> tabBarController() const { return tabBarController_.lock(); }

    // The view's superview.
    std::shared_ptr<Responder> nextResponder() const override;

  protected:
    ViewController() = default;

  private:
    friend class TabBarController;
    friend class View;

    std::shared_ptr<View> view_;
    std::string title_;
    TabBarItem tabBarItem_;
    std::weak_ptr<TabBarController> tabBarController_;
};

}  // namespace kit
