// Dense storage for the data table, design matrices and term tables.
//
// Every matrix is one contiguous row-major block with an (i, j) accessor. The program indexes
// rows, columns, terms and coefficients from 1 and leaves slot 0 unused; callers size the
// matrices with that spare slot included, so formulas read exactly like their derivations.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora {

using Real = long double;
static_assert(sizeof(long double) >= 10 && __LDBL_MANT_DIG__ == 64,
              "Velmora needs the x87 80-bit extended real (64-bit mantissa) for long double");

template <typename T>
class Grid2 {
  public:
    Grid2() = default;
    Grid2(std::size_t rows, std::size_t cols, T fill = T{}) { resize(rows, cols, fill); }

    std::size_t rows() const { return rows_; }
    std::size_t cols() const { return cols_; }
    bool empty() const { return data_.empty(); }

    T& operator()(std::size_t i, std::size_t j) { return data_[i * cols_ + j]; }
    const T& operator()(std::size_t i, std::size_t j) const { return data_[i * cols_ + j]; }
    T* row(std::size_t i) { return data_.data() + i * cols_; }
    const T* row(std::size_t i) const { return data_.data() + i * cols_; }

    // Discards the contents. The shape changes only with the storage: a resize that runs out of
    // memory leaves the matrix as it was.
    void resize(std::size_t rows, std::size_t cols, T fill = T{}) {
        data_.assign(rows * cols, fill);
        rows_ = rows;
        cols_ = cols;
    }
    // Keeps the elements that lie inside both the old and the new shape.
    void resizeKeep(std::size_t rows, std::size_t cols, T fill = T{}) {
        if (cols == cols_) {
            data_.resize(rows * cols, fill);
            rows_ = rows;
            return;
        }
        std::vector<T> next(rows * cols, fill);
        const std::size_t r = std::min(rows, rows_), c = std::min(cols, cols_);
        for (std::size_t i = 0; i < r; ++i)
            std::copy_n(data_.begin() + i * cols_, c, next.begin() + i * cols);
        data_.swap(next);
        rows_ = rows;
        cols_ = cols;
    }
    void clear() {
        rows_ = cols_ = 0;
        data_.clear();
        data_.shrink_to_fit();
    }
    void fill(T v) { std::fill(data_.begin(), data_.end(), v); }

  private:
    std::size_t rows_ = 0, cols_ = 0;
    std::vector<T> data_;
};

// Three indices, the last one running fastest: [a][b][c].
template <typename T>
class Grid3 {
  public:
    Grid3() = default;
    std::size_t dim0() const { return d0_; }
    std::size_t dim1() const { return d1_; }
    std::size_t dim2() const { return d2_; }
    bool empty() const { return data_.empty(); }
    T& operator()(std::size_t a, std::size_t b, std::size_t c) {
        return data_[(a * d1_ + b) * d2_ + c];
    }
    const T& operator()(std::size_t a, std::size_t b, std::size_t c) const {
        return data_[(a * d1_ + b) * d2_ + c];
    }
    void resize(std::size_t d0, std::size_t d1, std::size_t d2, T fill = T{}) {
        data_.assign(d0 * d1 * d2, fill);
        d0_ = d0;
        d1_ = d1;
        d2_ = d2;
    }
    // Keeps the elements that lie inside both the old and the new shape. Growing only the first
    // dimension keeps the storage in place.
    void resizeKeep(std::size_t d0, std::size_t d1, std::size_t d2, T fill = T{}) {
        if (d1 == d1_ && d2 == d2_) {
            data_.resize(d0 * d1 * d2, fill);
            d0_ = d0;
            return;
        }
        std::vector<T> next(d0 * d1 * d2, fill);
        for (std::size_t a = 0; a < std::min(d0, d0_); ++a)
            for (std::size_t b = 0; b < std::min(d1, d1_); ++b)
                for (std::size_t c = 0; c < std::min(d2, d2_); ++c)
                    next[(a * d1 + b) * d2 + c] = data_[(a * d1_ + b) * d2_ + c];
        data_.swap(next);
        d0_ = d0;
        d1_ = d1;
        d2_ = d2;
    }
    void clear() {
        d0_ = d1_ = d2_ = 0;
        data_.clear();
        data_.shrink_to_fit();
    }

  private:
    std::size_t d0_ = 0, d1_ = 0, d2_ = 0;
    std::vector<T> data_;
};

// Blocks of rows that share one row width, each block with a row count of its own: [a][b][c].
// The listed models differ greatly in their term counts, and a block per model keeps the storage
// at what the models hold rather than at their count times the largest of them.
template <typename T>
class RaggedGrid3 {
  public:
    RaggedGrid3() = default;
    std::size_t blocks() const { return rows_.size(); }
    std::size_t rows(std::size_t a) const { return rows_[a]; }
    std::size_t width() const { return width_; }
    std::size_t size() const { return data_.size(); }
    bool empty() const { return rows_.empty(); }
    T& operator()(std::size_t a, std::size_t b, std::size_t c) {
        return data_[start_[a] + b * width_ + c];
    }
    const T& operator()(std::size_t a, std::size_t b, std::size_t c) const {
        return data_[start_[a] + b * width_ + c];
    }
    // Adds block blocks() with `rows` rows; out of memory, nothing is added.
    void append(std::size_t rows, T fill = T{}) {
        for (std::vector<std::size_t>* v : {&start_, &rows_})
            if (v->size() == v->capacity()) v->reserve(std::max<std::size_t>(8, 2 * v->size()));
        const std::size_t start = data_.size();
        data_.resize(start + rows * width_, fill);
        start_.push_back(start);
        rows_.push_back(rows);
    }
    // Keeps blocks 0..count-1 and drops the rest.
    void truncate(std::size_t count) {
        if (count >= rows_.size()) return;
        data_.resize(start_[count]);
        start_.resize(count);
        rows_.resize(count);
    }
    // A wider row keeps every element; the new slots get `fill`. A narrower one is refused, since
    // it would drop stored values.
    void widen(std::size_t width, T fill = T{}) {
        if (width <= width_) return;
        std::vector<T> next;
        next.reserve(data_.size() / std::max<std::size_t>(width_, 1) * width);
        for (std::size_t a = 0; a < rows_.size(); ++a) {
            const std::size_t from = start_[a];
            start_[a] = next.size();
            for (std::size_t b = 0; b < rows_[a]; ++b) {
                const auto row = data_.begin() + static_cast<std::ptrdiff_t>(from + b * width_);
                next.insert(next.end(), row, row + static_cast<std::ptrdiff_t>(width_));
                next.resize(next.size() + (width - width_), fill);
            }
        }
        data_.swap(next);
        width_ = width;
    }
    void clear() {
        width_ = 0;
        data_.clear();
        data_.shrink_to_fit();
        start_.clear();
        start_.shrink_to_fit();
        rows_.clear();
        rows_.shrink_to_fit();
    }
    void reserve(std::size_t blocks, std::size_t elements) {
        start_.reserve(blocks);
        rows_.reserve(blocks);
        data_.reserve(elements);
    }

  private:
    std::size_t width_ = 0;
    std::vector<T> data_;
    std::vector<std::size_t> start_;
    std::vector<std::size_t> rows_;
};

using Matrix = Grid2<Real>;         // data table, design matrix, its transpose, normal matrix
using IntMatrix = Grid2<int32_t>;   // factors of the terms: [term][slot]
using IntCube = Grid3<int32_t>;     // candidates of the random search
using ListTerms = RaggedGrid3<int32_t>;  // listed models' factors: [model][term][slot]
using ListFlags = RaggedGrid3<uint8_t>;  // listed models' lock flags: [model][term][0]
using RealVec = std::vector<Real>;
using IntVec = std::vector<int32_t>;

}  // namespace velmora
