#pragma once

/// \file
/// A rectangle on screen with content drawn by `drawRect`, a background colour, an alpha, a
/// transform and subviews (back to front). A view owns its subviews and its layer; its superview
/// is a weak back-reference. Drawn content is cached until `setNeedsDisplay`, and property changes
/// made inside an animation block (`beginAnimations` … `commitAnimations`) animate on the run
/// loop's clock. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/OnceCallback.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Geometry.h"
#include "kit/graphics/Transform.h"
#include "kit/ui/Accessibility.h"
#include "kit/ui/LayerAnimation.h"
#include "kit/ui/Responder.h"

namespace kit {

class GraphicsContext;
class Layer;
class ViewController;
class Window;
struct ViewRenderCache;
struct ViewTransition;

/// How a view follows its superview's size changes: which margins and extents may stretch.
enum AutoresizingMask : unsigned {
    AutoresizingNone = 0,
    FlexibleLeftMargin = 1,
    FlexibleWidth = 2,
    FlexibleRightMargin = 4,
    FlexibleTopMargin = 8,
    FlexibleHeight = 16,
    FlexibleBottomMargin = 32,
};

/// A transition an animation block plays over a view.
enum class ViewAnimationTransition {
    None = 0,
    FlipFromLeft = 1,
    FlipFromRight = 2,
    CurlUp = 3,
    CurlDown = 4
};
/// The pace of an animation block.
enum class ViewAnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

/// Told once that an animation block's animations ended. It captures what it needs (the views it
/// finishes with, bound weakly or held until then).
using AnimationDidStopCallback = OnceCallback<void(const std::string& animationID, bool finished)>;

/// A rectangle on screen that draws its content and holds subviews; see the file's description.
class View : public Responder, public std::enable_shared_from_this<View> {
  public:
    /// A view with this frame.
    static std::shared_ptr<View> create(Rect frame = {});
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    ///@{
    /// Geometry. The frame is derived from the centre, the bounds size and the transform; setting
    /// it moves the centre to the frame's middle and gives the bounds the frame's size (also under
    /// a transform, where the platform leaves the result undefined).
    Rect frame() const;
    virtual void setFrame(Rect frame);
    ///@}
    ///@{
    /// The view's own coordinate space, in which it draws and its subviews lie.
    Rect bounds() const { return bounds_; }
    void setBounds(Rect bounds);
    ///@}
    ///@{
    /// The middle of the frame, in the superview's coordinates.
    Point center() const { return center_; }
    void setCenter(Point center);
    ///@}
    ///@{
    /// The transform applied about the centre.
    const AffineTransform& transform() const { return transform_; }
    void setTransform(const AffineTransform& transform);
    ///@}

    ///@{
    /// The opacity of the view and its subviews, from 0 to 1.
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    ///@}
    ///@{
    /// A hidden view and its subviews are neither drawn nor hit.
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    ///@}
    ///@{
    /// A number the application gives the view to find it by (`viewWithTag`).
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    ///@}
    /// This view or the first descendant (depth first, back to front) with the tag.
    std::shared_ptr<View> viewWithTag(int tag);
    ///@{
    /// The colour filling the bounds under the content; none leaves them transparent.
    std::optional<Color> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> color);
    ///@}
    ///@{
    /// Whether the view declares it covers its whole bounds.
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    ///@}
    ///@{
    /// Whether drawing of the subviews is cut off at the bounds.
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool clips);
    ///@}
    ///@{
    /// Whether the view and its subviews receive touches (see `hitTest`).
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    ///@}
    ///@{
    /// Whether the view accepts more than one touch at a time.
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }
    ///@}
    ///@{
    /// How the view follows its superview's size changes (`AutoresizingMask` bits).
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    ///@}
    ///@{
    /// Whether a change of the bounds' size resizes the subviews by their masks.
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool value) { autoresizesSubviews_ = value; }
    ///@}

    /// Hierarchy. Adding a view that already has a superview moves it (to the front when it is
    /// already a subview here); adding this view or one of its ancestors is refused.
    void addSubview(std::shared_ptr<View> view);
    /// Adds `view` at `index` among the subviews (0 is the back).
    void insertSubviewAt(std::shared_ptr<View> view, size_t index);
    ///@{
    /// Moves a subview to the front or the back.
    void bringSubviewToFront(const std::shared_ptr<View>& view);
    void sendSubviewToBack(const std::shared_ptr<View>& view);
    ///@}
    /// Leaves the superview, which releases its hold on this view.
    void removeFromSuperview();
    /// The view this one is a subview of, or nullptr.
    std::shared_ptr<View> superview() const { return superview_.lock(); }
    /// The subviews, back to front.
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    /// True when `view` is this view or one of its ancestors.
    bool isDescendantOfView(const View& view) const;
    /// The window at the root of the hierarchy, or nullptr.
    std::shared_ptr<Window> window() const;
    /// The user can see the view: neither it nor an ancestor is hidden, its root is a window on
    /// screen, and the host shows the screen. Covering views and alpha are not considered.
    bool isOnScreen() const;
    ///@{
    /// Hooks for subclasses, called after the hierarchy changed.
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}
    virtual void layoutSubviews() {}
    ///@}

    /// Coordinate conversion between this view's bounds space and `view`'s (nullptr: the window,
    ///@{
    /// Coordinate conversion between this view's bounds space and `view`'s (nullptr: the window,
    /// or the root of the hierarchy when there is no window). Rectangles become bounding boxes.
    Point convertPointToView(Point point, const View* view) const;
    Point convertPointFromView(Point point, const View* view) const;
    Rect convertRectToView(Rect rect, const View* view) const;
    Rect convertRectFromView(Rect rect, const View* view) const;
    ///@}

    /// The deepest visible, interactive view under `pointInSelf` (bounds coordinates), or nullptr.
    /// Hidden views, views with alpha below 0.01 and views with user interaction disabled are
    /// skipped together with their subviews.
    virtual std::shared_ptr<View> hitTest(Point pointInSelf);
    /// True when `pointInSelf` lies in the bounds; a subclass may answer for another shape.
    virtual bool pointInside(Point pointInSelf) const { return bounds_.contains(pointInSelf); }

    /// The view controller whose view this is, else the superview.
    std::shared_ptr<Responder> nextResponder() const override;
    /// The view controller whose view this is, or nullptr.
    std::shared_ptr<ViewController> viewController() const { return viewController_.lock(); }

    /// Draws the content in bounds coordinates; called again only after `setNeedsDisplay`.
    virtual void drawRect(GraphicsContext& context, Rect dirtyRect);
    /// Drops the drawn content, so that `drawRect` runs again before the next frame.
    void setNeedsDisplay();
    /// True until the content has been drawn again.
    bool needsDisplay() const { return needsDisplay_; }

    /// What a screen reader and the keyboard see of this view (`AccessibilityTree`): by default
    /// nothing of its own, and its subviews.
    virtual AccessibilityContent accessibilityContent() { return {{}, true}; }
    /// Escape pressed while this view is on screen: a view that can close what it shows does so
    /// and answers true.
    virtual bool accessibilityPerformEscape() { return false; }
    /// A wheel or touchpad scroll of `delta` points over this view: a view that scrolls takes it
    /// and answers true, else it goes on to the superview.
    virtual bool scrollWheel(Point /*delta*/) { return false; }

    ///@{
    /// The layer that holds the view's layer animations.
    Layer& layer() { return *layer_; }
    const Layer& layer() const { return *layer_; }
    ///@}

    /// Animation blocks. Frame, bounds, centre, transform, alpha and background colour set between
    /// `beginAnimations` and `commitAnimations` move from their old values (or from what is on
    /// screen, with begins-from-current-state) to the new ones over the duration; the did-stop
    /// callback runs once from the run loop when the block's animations end. Blocks nest.
    static void beginAnimations(std::string animationID);
    /// Closes the innermost block; its animations start.
    static void commitAnimations();
    ///@{
    /// The open block's duration and delay, in seconds.
    static void setAnimationDuration(double seconds);
    static void setAnimationDelay(double seconds);
    ///@}
    /// The open block's pace.
    static void setAnimationCurve(ViewAnimationCurve curve);
    /// Whether the open block's animations start from what is on screen.
    static void setAnimationBeginsFromCurrentState(bool fromCurrentState);
    /// Plays `transition` over `forView` in the open block (`cache` is not used).
    static void setAnimationTransition(ViewAnimationTransition transition, View& forView,
                                       bool cache);
    /// The open block's did-stop callback.
    static void setAnimationDidStop(AnimationDidStopCallback callback);
    ///@{
    /// While disabled, changes in a block take effect at once.
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();
    ///@}

  protected:
    /// A view with this frame, for subclasses (made through their own `create`).
    explicit View(Rect frame);

  private:
    friend class Compositor;
    friend class Layer;
    friend class ViewController;
    friend class ViewRenderer;
    friend struct ViewAnimationBlock;

    /// Records an animation of `keyPath` from `from` when an animation block is open.
    void animateKeyPath(const std::string& keyPath, const AnimationValue& from,
                        const AnimationValue& to);

    void notifyDidMoveToWindow();
    void resizeSubviews(Size oldSize);
    void autoresize(Size oldSuperSize, Size newSuperSize);
    void setBoundsSize(Size size);
    AffineTransform transformToSuperview() const;
    AffineTransform transformToRoot() const;
    const View* rootView() const;

    Point center_;
    Rect bounds_;
    AffineTransform transform_;
    double alpha_ = 1;
    bool hidden_ = false;
    int tag_ = 0;
    std::optional<Color> backgroundColor_;
    bool opaque_ = true;
    bool clipsToBounds_ = false;
    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
    bool autoresizesSubviews_ = true;
    unsigned autoresizingMask_ = AutoresizingNone;
    bool needsDisplay_ = true;
    std::weak_ptr<View> superview_;
    std::vector<std::shared_ptr<View>> subviews_;
    std::weak_ptr<ViewController> viewController_;
    std::shared_ptr<Layer> layer_;
    std::unique_ptr<ViewRenderCache> renderCache_;
    std::unique_ptr<ViewTransition> transition_;
};

}  // namespace kit
