/*
 * Accessors to the channel texts; both assert the UI thread before handing out the one shared
 * field, read-only or for editing.
 */
#include "model/configuration.h"

#include "model/thread_owner.h"

namespace model {

const ChannelTexts& Configuration::channel() const {
  AssertOwnerThread(base::kUiThread);
  return channel_;
}

ChannelTexts& Configuration::editChannel() {
  AssertOwnerThread(base::kUiThread);
  return channel_;
}

}  // namespace model
