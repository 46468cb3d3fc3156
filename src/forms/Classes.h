// Objects, components with owners, and event types.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

struct DfmValue;

// A component is destroyed by its owner; destroying an owner destroys, in
// reverse order of creation, everything it owns.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& name) { FName = name; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int i) const { return FComponents[static_cast<std::size_t>(i)]; }
  void DestroyComponents();

  // Sets one property read from a window description; throws EReadError
  // naming the property when this class has none by that name.
  virtual void SetProperty(const std::string& name, const DfmValue& value);
  // While a window description is being read, property changes take no
  // effect on the system; Loaded is called once every property is set.
  bool Loading() const { return FLoading; }
  void BeginLoading() { FLoading = true; }
  virtual void Loaded() { FLoading = false; }
  virtual const char* ClassName() const = 0;

  // What travels up the owner chain, to the first owner that answers it:
  // - a failure inside an event handler, reported so that the loop goes on
  //   (with no owner to answer, one line on stderr);
  virtual void HandleException(const std::exception& e);
  // - the handler a window description names, bound to its owner; throws
  //   EReadError naming line when no owner has one by that name;
  virtual TNotifyEvent FindMethod(const std::string& name, int line) const;
  // - a form's close: true when an owner acted on it (closing the main form
  //   ends the run).
  virtual bool CloseChild(TComponent* child);

 private:
  TComponent* FOwner;
  std::string FName;
  std::vector<TComponent*> FComponents;
  bool FLoading = false;
};
