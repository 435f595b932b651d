#include "ui/elements/VuvInputEventHandler.h"

namespace {
using Node = VekList<VuvInputEventHandler>::Node;

// The node the walk of PostKeyboardEvent calls next; a handler that leaves the chain while
// it is pending hands the walk on to its successor, so the walk never reads a freed node.
Node* sWalkNext = nullptr;
}  // namespace

constinit VekList<VuvInputEventHandler> VuvInputEventHandler::m_handlerList;

VuvInputEventHandler::~VuvInputEventHandler() { RemoveEventHandler(this); }

void VuvInputEventHandler::AddEventHandler(VuvInputEventHandler* handler) {
  if (!handler) return;
  RemoveEventHandler(handler);
  m_handlerList.Add(&handler->mNode, handler);
}

void VuvInputEventHandler::RemoveEventHandler(VuvInputEventHandler* handler) {
  if (!handler || !handler->mNode.IsLinked()) return;
  if (sWalkNext == &handler->mNode) sWalkNext = handler->mNode.GetNext();
  m_handlerList.Remove(&handler->mNode);
}

void VuvInputEventHandler::PostKeyboardEvent(VuvInputEventType type, VuvKeyboard* keyboard,
                                             uint8_t key, uint8_t character, uint16_t modifiers) {
  Node* const saved = sWalkNext;  // a handler may post from inside a post
  Node* node = m_handlerList.Begin().GetNode();
  const Node* const end = m_handlerList.End().GetNode();
  while (node && node != end) {
    sWalkNext = node->GetNext();
    if (VuvInputEventHandler* handler = node->GetObject()) {
      handler->KeyboardEvent(type, keyboard, key, character, modifiers);
    }
    node = sWalkNext;
  }
  sWalkNext = saved;
}
