/*
 * Splits a shader block into its key and a view of its text, which is valid only while the
 * caller's data lives.
 */
#include "port/BXShaderSources.h"

#include <cstring>

#include "core/ByteReader.h"

BXShaderBlock bxReadShaderBlock(std::span<const uint8_t> data) {
  ByteReader reader(data);
  BXShaderBlock block;
  block.key = reader.U32LE();
  if (reader.Failed()) return block;
  std::span<const uint8_t> rest = data.subspan(reader.Position());
  // An empty rest may have a null data pointer, which memchr must not be given.
  const void* nul = rest.empty() ? nullptr : std::memchr(rest.data(), 0, rest.size());
  block.text = nul ? rest.first(size_t(static_cast<const uint8_t*>(nul) - rest.data())) : rest;
  block.complete = true;
  return block;
}
