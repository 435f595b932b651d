// Matrix and vector helpers of the port layer (filled in next).
