#pragma once
// The movie decoder's libraries (FFmpeg's libavutil, libswresample, libswscale, libavcodec and
// libavformat), opened when the first movie opens rather than linked into the program: they
// bring about a hundred shared libraries of their codecs with them, which a run that plays no
// movie (a headless host, a bot match) would otherwise map, relocate and keep resident from
// its start. The headers give the types and the library versions; every function the movie
// library calls is looked up once into one table.
//
// Main thread only (the movie library's rule). Once opened the libraries stay open until the
// process ends.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace platform_detail {

// Each function with the library that exports it.
#define KORVALEN_MOVIE_FUNCTIONS(X)                                                                     \
  X(avutil, av_dict_get)                                                                                \
  X(avutil, av_frame_alloc)                                                                             \
  X(avutil, av_frame_free)                                                                              \
  X(avutil, av_frame_unref)                                                                             \
  X(avutil, av_free)                                                                                    \
  X(avutil, av_freep)                                                                                   \
  X(avutil, av_log_set_level)                                                                           \
  X(avutil, av_malloc)                                                                                  \
  X(avutil, av_rescale_q)                                                                               \
  X(swresample, swr_alloc_set_opts2)                                                                    \
  X(swresample, swr_convert)                                                                            \
  X(swresample, swr_free)                                                                               \
  X(swresample, swr_get_out_samples)                                                                    \
  X(swresample, swr_init)                                                                               \
  X(swscale, sws_freeContext)                                                                           \
  X(swscale, sws_getCachedContext)                                                                      \
  X(swscale, sws_scale)                                                                                 \
  X(avcodec, av_packet_alloc)                                                                           \
  X(avcodec, av_packet_free)                                                                            \
  X(avcodec, av_packet_unref)                                                                           \
  X(avcodec, avcodec_alloc_context3)                                                                    \
  X(avcodec, avcodec_find_decoder)                                                                      \
  X(avcodec, avcodec_free_context)                                                                      \
  X(avcodec, avcodec_open2)                                                                             \
  X(avcodec, avcodec_parameters_to_context)                                                             \
  X(avcodec, avcodec_receive_frame)                                                                     \
  X(avcodec, avcodec_send_packet)                                                                       \
  X(avformat, av_read_frame)                                                                            \
  X(avformat, avformat_alloc_context)                                                                   \
  X(avformat, avformat_close_input)                                                                     \
  X(avformat, avformat_open_input)                                                                      \
  X(avformat, avio_alloc_context)                                                                       \
  X(avformat, avio_context_free)

// The resolved functions, named as the libraries name them.
struct MovieLibraries {
#define KORVALEN_MOVIE_FUNCTION_POINTER(library, name) decltype(&::name) name = nullptr;
  KORVALEN_MOVIE_FUNCTIONS(KORVALEN_MOVIE_FUNCTION_POINTER)
#undef KORVALEN_MOVIE_FUNCTION_POINTER
};

// Opens the libraries on the first call and returns the table with every function resolved;
// null, with a warning on the first failure, when a library or a function is missing (no movie
// then plays; the program goes on). Later calls return the first call's answer.
const MovieLibraries* LoadMovieLibraries();

// Whether the libraries have been opened (by this table or by anything else the process links):
// asked with the library's own file name, without opening it.
bool MovieLibrariesMapped();

}  // namespace platform_detail
