// A Beast response body that streams a file from disk in reads of 64 KiB,
// never holding more than one read in memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/file.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>

namespace brasvel::http {

struct FileStreamBody {
  static constexpr std::size_t kReadSize = 64 * 1024;

  struct value_type {
    boost::beast::file file;  // open for reading
    std::uint64_t size = 0;
  };

  static std::uint64_t size(const value_type& body) { return body.size; }

  class writer {
   public:
    using const_buffers_type = boost::asio::const_buffer;

    template <bool isRequest, class Fields>
    writer(boost::beast::http::header<isRequest, Fields>&, value_type& body)
        : body_(body), remain_(body.size), buffer_(std::make_unique<char[]>(kReadSize)) {}

    void init(boost::beast::error_code& ec) { ec = {}; }

    boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& ec) {
      const auto amount = static_cast<std::size_t>(std::min<std::uint64_t>(remain_, kReadSize));
      if (amount == 0) {
        ec = {};
        return boost::none;
      }
      const std::size_t read = body_.file.read(buffer_.get(), amount, ec);
      if (ec) return boost::none;
      if (read == 0) {
        ec = boost::beast::http::error::short_read;  // the file shrank since it was measured
        return boost::none;
      }
      remain_ -= read;
      return std::make_pair(const_buffers_type(buffer_.get(), read), remain_ > 0);
    }

   private:
    value_type& body_;
    std::uint64_t remain_;
    std::unique_ptr<char[]> buffer_;
  };
};

}  // namespace brasvel::http
