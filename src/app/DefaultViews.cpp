/*
 * Supplies the three view factories the frame calls from Create. The contents factory wraps a new
 * CQuillonView in a link object that passes each IContentsView call straight through to it. The
 * topic factory puts a text-browser control, which reads its pages from the document and uses the
 * temp folder, inside a CHtmlVIew. The contents and topic lambdas capture the document by
 * reference, so it must outlive every call of them.
 */
#include "app/ContentsView.h"
#include "app/QuillonApp.h"
#include "app/QuillonDoc.h"
#include "app/QuillonView.h"
#include "app/SplashView.h"
#include "display/HtmlView.h"
#include "display/TextBrowserHtmlControl.h"
#include "platform/AppServices.h"

namespace {

// The contents view as the frame and the document reach it.
class CContentsViewLink final : public IContentsView {
public:
    explicit CContentsViewLink(CQuillonView* view) : m_view(view) {}
    QWidget* Widget() override { return m_view; }
    IContentsTree& Tree() override { return m_view->Tree(); }
    std::unique_ptr<TocItemList>& ItemListSlot() override { return m_view->ItemListSlot(); }
    void OnInitialUpdate() override { m_view->OnInitialUpdate(); }
    void SetLoading(bool on) override { m_view->SetLoading(on); }
    bool IsLoading() const override { return m_view->IsLoading(); }
    void SetSuppressSelOpen(bool on) override { m_view->SetSuppressSelOpen(on); }
    bool IsSuppressSelOpen() const override { return m_view->IsSuppressSelOpen(); }
    void SetPositionStale(bool on) override { m_view->SetPositionStale(on); }
    bool IsPositionStale() const override { return m_view->IsPositionStale(); }
    void ClearCurrentItem() override { m_view->ClearCurrentItem(); }
    void SelectItemByPath(const QByteArray& path) override { m_view->SelectItemByPath(path); }
    void ShowNextTopic() override { m_view->ShowNextTopic(); }
    void ShowPreviousTopic() override { m_view->ShowPreviousTopic(); }

private:
    // A raw pointer to the view. It stays valid only because the link is deleted when the view is
    // destroyed.
    CQuillonView* m_view;
};

} // namespace

FrameViews CQuillonApp::DefaultViews(CQuillonDoc& document) {
    FrameViews views;
    views.splash = [] { return new CSplashView; };
    views.contents = [&document]() -> IContentsView* {
        auto* view = new CQuillonView;
        view->SetDocument(&document);
        // The link lives as long as the view.
        auto* link = new CContentsViewLink(view);
        // The link is not a QObject, so the view's destroyed signal frees it. When Create deletes
        // contents->Widget() after a failed placement, the link goes with it this way.
        QObject::connect(view, &QObject::destroyed, [link] { delete link; });
        return link;
    };
    views.topic = [&document] {
        auto* control = new CTextBrowserHtmlControl(AppServices().TempFolder());
        control->SetBookSource(&document);
        auto* view = new CHtmlVIew(control, &document);
        // The view takes the control into itself at its first update; until then it holds it.
        control->setParent(view);
        return view;
    };
    return views;
}
